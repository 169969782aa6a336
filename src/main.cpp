// main.cpp: the matrix workspace and the dialogue cycle. Each cycle clears the console,
// asks for the shape of A and B, reads them, has the product step write C = A·B, waits for
// one key and clears the console again. The cycles end only with the input. The command
// line may ask for the help or the version instead, or choose the dialogue's encoding.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console.h"
#include "options.h"
#include "output.h"
#include "product.h"
#include "reader.h"
#include "row_kernel.h"
#include "texts.h"

namespace {

constexpr int ended_between_cycles = 0;  // end of input where a new cycle asks for m
constexpr int ended_in_cycle = 1;        // end of input anywhere else
constexpr int output_failed = 2;         // stdout cannot take the dialogue
constexpr int usage_refused = 64;        // the command line is wrong, as sysexits.h counts it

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
        put_text(out, prompt);
        put_newline(out);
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
        Read last = Read::Number;
        for (int column = 0; column < count && last == Read::Number; ++column)
            last = read_element(in, row[column]);
        if (last == Read::Number) return true;
        if (last == Read::EndOfInput) return false;
        put_text(out, not_a_number);
        put_newline(out);
        skip_line(in);
    }
}

// The key wait. Lines typed on the keyboard before it, Enter and all, are answers for the
// next cycle, not the key: they join the unread input first. After that every key counts.
void wait_for_key(Reader& in, Output& out) {
    if (!has_keyboard()) return;
    prepare_key_wait();
    flush_output(out);
    while (input_ready() && read_more(in)) {
    }
    wait_key();
}

// The dialogue cycle, over and over; returns the exit status once the input has ended.
int converse(Reader& in, Output& out) {
    static int m, s, n;
    static Matrix a, b, c;
    for (;;) {
        clear(out);
        if (!ask_dimension(in, out, ask_rows_a, m)) return ended_between_cycles;
        if (!ask_dimension(in, out, ask_columns_a, s)) return ended_in_cycle;
        if (!ask_dimension(in, out, ask_columns_b, n)) return ended_in_cycle;
        put_text(out, ask_matrix_a);
        put_newline(out);
        for (int i = 0; i < m; ++i)
            if (!read_row(in, out, i + 1, a[i], s)) return ended_in_cycle;
        put_text(out, ask_matrix_b);
        put_newline(out);
        for (int k = 0; k < s; ++k)
            if (!read_row(in, out, k + 1, b[k], n)) return ended_in_cycle;
        product_step(m, s, n, a, b, c, out);
        wait_for_key(in, out);
        clear(out);
    }
}

// Output that cannot be written ends the program with the reason on stderr, as the standard
// tools give it. A closed pipe never gets here: SIGPIPE ends the program first, as it ends cat.
void to_stdout(void*, const char* bytes, std::size_t size) {
    errno = 0;
    if (write_output(bytes, size)) return;
    const std::string line = "matmul: write error: " + error_text(errno != 0 ? errno : EIO) + "\n";
    write_error(line.data(), line.size());
    std::exit(output_failed);
}

void to_stderr(void*, const char* bytes, std::size_t size) { write_error(bytes, size); }

// The help, the version or the complaint about the command line; the exit status.
int answer_command_line(const Options& options) {
    static Output out{.drain = to_stdout, .sink = nullptr, .encoding = locale_encoding()};
    const CommandLineTexts& texts = command_line_texts();
    switch (options.action) {
        case Action::Help:
            put_text(out, *texts.usage);
            break;
        case Action::Version:
            put_bytes(out, "matmul " MATMUL_VERSION "\n" MATMUL_PLATFORM);
            put_bytes(out, uses_fma_instruction() ? ", the FMA instruction kernel in use\n"
                                                  : ", the portable kernel in use (no FMA instruction)\n");
            break;
        default: {
            static Output err{.drain = to_stderr, .sink = nullptr, .encoding = locale_encoding()};
            switch (options.complaint) {
                case Complaint::EncodingNeedsName:
                    put_text(err, *texts.encoding_needs_name);
                    break;
                case Complaint::UnknownEncoding:
                    put_text(err, *texts.unknown_encoding);
                    put_bytes(err, options.culprit);
                    put_text(err, *texts.encoding_choices);
                    break;
                default:
                    put_text(err, options.complaint == Complaint::StrayArgument ? *texts.stray_argument
                                                                                 : *texts.unknown_option);
                    put_bytes(err, options.culprit);
                    put_text(err, *texts.see_help);
                    break;
            }
            flush_output(err);
            return usage_refused;
        }
    }
    flush_output(out);
    return 0;
}

// Everything written so far is shown before the program waits for more input.
std::ptrdiff_t from_stdin(void* output, char* into, std::size_t room) {
    if (!input_ready()) flush_output(*static_cast<Output*>(output));
    return read_input(into, room);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    if (options.action != Action::Converse) return answer_command_line(options);
    console_init(options.encoding);
    static Output out{.drain = to_stdout, .sink = nullptr, .encoding = console_encoding()};
    static Reader in{.fill = from_stdin, .source = &out};
    int status = converse(in, out);
    end_line(out);  // the shell's prompt starts on a line of its own
    flush_output(out);
    return status;
}
