// editor_drawing.h: the line editor's one drawing: from the prompt and the line to the rows they
// fill on a screen of some width, and from the rows drawn last time to the bytes that bring the
// screen to the rows wanted now. It writes nothing itself, so that it can be tested as a function.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "editor_line.h"

struct Cell {
    std::string shown;  // the bytes written for one glyph
    int column;
    int width;
};
using Row = std::vector<Cell>;

// The rows that the prompt and the line fill, and where the cursor stands among them. A glyph
// that does not fit the rest of a row (a wide character at the last column) begins the next
// one; where the line ends at a row's end, the cursor begins the next row.
struct Layout {
    std::vector<Row> rows;
    std::size_t cursor_row = 0;
    int cursor_column = 0;
};
Layout lay_out(const std::vector<Glyph>& prompt, const EditorLine& line, int columns);

// What the screen shows of the editor's rows: those from top on, each row of the screen one of
// the layout's, and where the cursor is. The first of them is on the screen, and so is every one
// after it: a line taller than the screen shows the rows around the cursor.
struct Drawing {
    std::vector<Row> rows;  // the layout's rows top, top + 1, ... as drawn
    std::size_t top = 0;
    std::size_t cursor_row = 0;  // a layout row, among those drawn
    int cursor_column = 0;       // the columns' count where the last write filled its row
};

// The drawing of a prompt that the program has written already, the cursor after it.
Drawing drawn_prompt(const std::vector<Glyph>& prompt, int columns);
// Nothing drawn, the cursor at the start of the row: what a redraw from scratch starts from, with
// the layout's row top there (where a line taller than the screen keeps its view).
Drawing nothing_drawn(std::size_t top = 0);

// The bytes that take the screen from drawn to wanted, on a screen of rows by columns, from the
// first cell that differs: a glyph typed at the end of a line writes only itself. drawn becomes
// what the screen then shows.
std::string redraw(Drawing& drawn, const Layout& wanted, int rows, int columns);

// The bytes that take the cursor to the start of the drawing's first row, where an erase below
// and a redraw from scratch begin.
std::string to_first_row(const Drawing& drawn);
