// dialogue.cpp: the matrix workspace and the dialogue cycle. Each cycle clears the console,
// asks for the shape of A and B, reads them, has the product step write C = A·B, waits for
// one key and clears the console again. The cycles end only with the input.
#include "dialogue.h"

#include "console.h"
#include "product.h"
#include "texts.h"
#include "workspace.h"

namespace {

// In batch, with nothing to clear and no key to wait for, the output is not flushed either,
// so that it leaves in large writes.
void clear(Output& out) {
    if (!clears_console()) return;
    flush_output(out);
    clear_console();
}

// Shows the prompt and reads a dimension until one fits the workspace; false at end of input.
bool ask_dimension(Reader& in, Output& out, const Text& prompt, int& dimension) {
    for (;;) {
        put_line(out, prompt);
        int value;
        switch (read_dimension(in, value)) {
            case Read::Number:
                if (value <= capacity) {
                    dimension = value;
                    return true;
                }
                put_text(out, too_large);
                break;
            case Read::NotANumber:
                put_text(out, not_a_number);
                break;
            case Read::EndOfInput:
                return false;
        }
        put_newline(out);
        skip_line(in);
    }
}

// Writes the row label and reads count elements into row. A row with something in it that is
// not a number is asked for again from its first element; false at end of input.
bool read_row(Reader& in, Output& out, int label, double* row, int count) {
    for (;;) {
        put_row_label(out, label);
        const Read last = read_elements(in, row, count);
        if (last == Read::Number) return true;
        if (last == Read::EndOfInput) return false;
        put_line(out, not_a_number);
        skip_line(in);
    }
}

// Reads the rows of a matrix, each after its label. The rows that lie whole in the input
// already read are taken at once, and their labels written after them: nothing else is
// written, and no input is waited for, in between, so the bytes are those of one row at a
// time.
bool read_matrix(Reader& in, Output& out, Matrix& matrix, int rows, int columns) {
    for (int row = 0; row < rows;) {
        const int whole =
            rows_in_buffer(in, matrix[row], std::size(matrix[0]), rows - row, columns);
        for (const int last = row + whole; row < last; ++row) put_row_label(out, row + 1);
        if (row == rows) return true;
        if (!read_row(in, out, row + 1, matrix[row], columns)) return false;
        ++row;
    }
    return true;
}

// The key wait. Lines typed on the keyboard before it, Enter and all, are answers for the
// next cycle, not the key: they join the unread input first. After that every key counts.
// False when the terminal has gone, which ends the input where a new cycle begins.
bool wait_for_key(Reader& in, Output& out) {
    if (!has_keyboard()) return true;
    prepare_key_wait();
    flush_output(out);
    while (input_ready() && read_more(in)) {
    }
    return wait_key();
}

}  // namespace

int converse(Reader& in, Output& out) {
    static int m, s, n;
    static Matrix a, b, c;
    for (;;) {
        clear(out);
        if (!ask_dimension(in, out, ask_rows_a, m)) return ended_between_cycles;
        if (!ask_dimension(in, out, ask_columns_a, s)) return ended_in_cycle;
        if (!ask_dimension(in, out, ask_columns_b, n)) return ended_in_cycle;
        put_line(out, ask_matrix_a);
        if (!read_matrix(in, out, a, m, s)) return ended_in_cycle;
        put_line(out, ask_matrix_b);
        if (!read_matrix(in, out, b, s, n)) return ended_in_cycle;
        product_step(m, s, n, a, b, c, out);
        if (!wait_for_key(in, out)) return ended_between_cycles;
        clear(out);
    }
}
