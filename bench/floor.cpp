// floor.cpp: each part of matmul's work alone, as a whole process, so that bench/run can time
// it beside matmul and cat in one run and show where the time goes. Timings only.
//   floor read                   reads standard input as the dialogue does, and writes nothing
//   floor kernel CYCLES M S N    multiplies CYCLES pairs of M×S and S×N matrices in memory
//   floor cells CYCLES M N       writes CYCLES tables of M×N cells to standard output
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>

#include "output.h"
#include "reader.h"
#include "row_kernel.h"

namespace {

struct Workspace {
    Matrix a, b, c;
};

std::ptrdiff_t from_stdin(void*, char* into, std::size_t room) {
    return read(STDIN_FILENO, into, room);
}

void to_stdout(void*, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = write(STDOUT_FILENO, bytes, size);
        if (put <= 0) std::exit(2);
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

// The shapes and rows of every cycle, with no prompt and no check of the shapes.
int read_only() {
    auto in = std::make_unique<Reader>();
    in->fill = from_stdin;
    auto w = std::make_unique<Workspace>();
    for (;;) {
        int m = 0, s = 0, n = 0;
        if (read_dimension(*in, m) != Read::Number || read_dimension(*in, s) != Read::Number ||
            read_dimension(*in, n) != Read::Number)
            return 0;
        for (int i = 0; i < m; ++i)
            if (read_elements(*in, w->a[i], s) != Read::Number) return 0;
        for (int k = 0; k < s; ++k)
            if (read_elements(*in, w->b[k], n) != Read::Number) return 0;
    }
}

// Elements like the generator's, -999.999 to 999.999.
void fill_random(Matrix& matrix, std::mt19937_64& random) {
    std::uniform_int_distribution<int> thousandths(-999999, 999999);
    for (auto& row : matrix)
        for (double& element : row) element = thousandths(random) / 1000.0;
}

int kernel_only(int cycles, int m, int s, int n) {
    auto w = std::make_unique<Workspace>();
    std::mt19937_64 random(1);
    fill_random(w->a, random);
    fill_random(w->b, random);
    double checksum = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (int first = 0; first < m; first += rows_at_once)
            multiply_rows(first, std::min(rows_at_once, m - first), s, n, w->a, w->b, w->c);
        checksum += w->c[0][0];
        w->a[0][0] = checksum;  // each cycle a different product
    }
    std::printf("%g\n", checksum);
    return 0;
}

// Cells of the size a 100-term product of such elements has, made before the clock matters:
// the same table each cycle.
int cells_only(int cycles, int m, int n) {
    auto out = std::make_unique<Output>();
    out->drain = to_stdout;
    auto w = std::make_unique<Workspace>();
    std::mt19937_64 random(2);
    std::normal_distribution<double> cell(0, 3.3e6);
    for (auto& row : w->c)
        for (double& value : row) value = cell(random);
    for (int cycle = 0; cycle < cycles; ++cycle)
        for (int i = 0; i < m; ++i) {
            put_cells(*out, w->c[i], n);
            put_newline(*out);
        }
    flush_output(*out);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view part = argc > 1 ? argv[1] : "";
    auto number = [&](int at) { return argc > at ? std::atoi(argv[at]) : 0; };
    if (part == "read" && argc == 2) return read_only();
    if (part == "kernel" && argc == 6)
        return kernel_only(number(2), number(3), number(4), number(5));
    if (part == "cells" && argc == 5) return cells_only(number(2), number(3), number(4));
    std::fputs("usage: floor read | floor kernel CYCLES M S N | floor cells CYCLES M N\n", stderr);
    return 2;
}
