// output.h: the output buffer, and the table's cells written into it. Everything the dialogue
// writes collects here and leaves in large writes; the dialogue flushes it before anything that
// may wait for the user. The buffer is output.cpp's, the cell format cell_format.cpp's. For a
// terminal, every other cell of a table row is marked, so that neighbouring cells stand apart.
#pragma once
#include <cstddef>
#include <string_view>

#include "encoding.h"
#include "texts.h"

// Takes every byte it is given, or ends the program.
using Drain = void (*)(void* sink, const char* bytes, std::size_t size);

constexpr std::size_t output_capacity = 1 << 16;

// The buffer's slack: bytes past its capacity that are never counted or written out, so that a
// writer that stores whole words may let the last reach past what it counts by up to this many
// bytes, whatever follows writes over them, and at the capacity they still fall in the buffer.
constexpr std::size_t output_slack = 7;

struct Output {
    Drain drain;
    void* sink;
    Encoding encoding = Encoding::Gbk;
    // The second, fourth, ... cell of each row between "\033[7m" and "\033[m": reverse video,
    // each marked cell ending its own mark, so that the attributes are off between any two
    // cells, at every line break and at every flush.
    bool marked_cells = false;
    std::size_t used = 0;
    bool line_open = false;  // the last byte written was not a line break
    char bytes[output_capacity + output_slack] = {};
};

void put_bytes(Output& out, std::string_view bytes);
void put_text(Output& out, const Text& text);  // in the encoding of out
void put_newline(Output& out);
void put_line(Output& out, const Text& text);  // the text and a line break
// "第%d行:", no line break, for a row from 0 to the workspace's capacity: a row without a
// label made ends the program.
void put_row_label(Output& out, int row);
void end_line(Output& out);  // a line break unless one was just written
void flush_output(Output& out);

// The count cells of one row, each as format_cell writes it, with no separator, and with the
// marks of marked_cells.
void put_cells(Output& out, const double* values, int count);

// The widest cell, "-1.79...e308" in fixed notation: 313 bytes. A cell is written where the
// buffer has that much room before its capacity, and its slack after it.
constexpr std::size_t widest_cell = 313;
constexpr std::size_t cell_room = widest_cell + output_slack;

// The "%6.2f" form of value into into, which holds at least cell_room bytes; returns its size.
std::size_t format_cell(char* into, double value);
