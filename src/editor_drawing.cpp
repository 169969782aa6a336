// editor_drawing.cpp: the layout and the redraw. The rows are parted by CR LF, never by the
// terminal's own wrap, so that a row filled to its last column leaves no wrap pending where the
// drawing goes on; ESC [ J, which erases from the cursor to the end of the screen, goes only where
// a cell drawn before is to go, so that no row flickers that keeps its text.
#include "editor_drawing.h"

#include <algorithm>

#include "characters.h"

namespace {

constexpr int tab_stop = 8;

std::string shown_glyph(const Glyph& glyph, int width) {
    switch (glyph.look) {
        case Look::Itself:
            return glyph.bytes;
        case Look::Caret:
            return {'^', glyph.bytes[0] == 0x7f ? '?' : static_cast<char>(glyph.bytes[0] + 0x40)};
        case Look::Tab:
            return std::string(static_cast<std::size_t>(width), ' ');
        case Look::Unknown:
            break;
    }
    return "?";
}

bool has_marks(const Glyph& glyph) {
    return decode_character(glyph.bytes).size < glyph.bytes.size();
}

struct Placer {
    Layout layout;
    int columns;
    int column = 0;

    void new_row() {
        layout.rows.emplace_back();
        column = 0;
    }
    int tab_width() const { return std::min(tab_stop - column % tab_stop, columns - column); }

    // Places glyph. One with marks of no width never takes a row's last column: a terminal there
    // may wrap before the mark, which then stands on the row below.
    void place(const Glyph& glyph) {
        int width = glyph.look == Look::Tab ? tab_width() : glyph.width;
        const int marks = glyph.look == Look::Itself && has_marks(glyph) ? 1 : 0;
        if (column >= columns || (column + width + marks > columns && column > 0)) {
            new_row();
            if (glyph.look == Look::Tab) width = tab_width();
        }
        // Wider than the screen itself: a '?' of one column.
        const bool fits = width <= columns;
        layout.rows.back().push_back({fits ? shown_glyph(glyph, width) : "?", column, fits ? width : 1});
        column += fits ? width : 1;
    }
    void place_cursor() {
        if (column >= columns) new_row();
        layout.cursor_row = layout.rows.size() - 1;
        layout.cursor_column = column;
    }
};

void move_cursor(std::string& out, Drawing& drawn, std::size_t row, int column, int columns) {
    if (drawn.cursor_column >= columns) {  // a wrap pending after the row's last column
        out += '\r';
        drawn.cursor_column = 0;
    }
    if (row < drawn.cursor_row) out += "\033[" + std::to_string(drawn.cursor_row - row) + "A";
    if (row > drawn.cursor_row) out += "\033[" + std::to_string(row - drawn.cursor_row) + "B";
    if (column != drawn.cursor_column) {
        if (column == 0) out += '\r';
        else if (column < drawn.cursor_column) out += "\033[" + std::to_string(drawn.cursor_column - column) + "D";
        else out += "\033[" + std::to_string(column - drawn.cursor_column) + "C";
    }
    drawn.cursor_row = row;
    drawn.cursor_column = column;
}

bool same_cell(const Cell& one, const Cell& other) {
    return one.column == other.column && one.shown == other.shown;
}

int row_end(const Row& row) { return row.empty() ? 0 : row.back().column + row.back().width; }

// Writes the cells of the rows wanted from row's cell on, and the rows after it up to last; the
// cursor is at that cell's place.
void write_from(std::string& out, Drawing& drawn, const Layout& wanted, std::size_t row,
                std::size_t cell, std::size_t last) {
    for (std::size_t at = row; at <= last; ++at) {
        if (at > row) {
            out += "\r\n";
            drawn.cursor_row = at;
            drawn.cursor_column = 0;
        }
        const Row& cells = wanted.rows[at];
        for (std::size_t one = at == row ? cell : 0; one < cells.size(); ++one) out += cells[one].shown;
        drawn.cursor_column = row_end(cells);
    }
}

// The first cell of the rows wanted (top to last) that differs from the rows drawn, or where the
// rows drawn end; none where they are all alike.
struct Difference {
    bool found = false;
    std::size_t row = 0, cell = 0;
};
Difference first_difference(const Drawing& drawn, const Layout& wanted, std::size_t top, std::size_t last) {
    for (std::size_t row = top; row <= last; ++row) {
        const std::size_t index = row - top;
        if (index >= drawn.rows.size()) return {true, row, 0};
        const Row& now = wanted.rows[row];
        const Row& before = drawn.rows[index];
        std::size_t cell = 0;
        while (cell < now.size() && cell < before.size() && same_cell(now[cell], before[cell])) ++cell;
        if (cell < now.size() || cell < before.size()) return {true, row, cell};
    }
    return {};
}

}  // namespace

Layout lay_out(const std::vector<Glyph>& prompt, const EditorLine& line, int columns) {
    Placer placer{{}, std::max(columns, 1)};
    placer.new_row();
    for (const Glyph& glyph : prompt) placer.place(glyph);
    for (std::size_t at = 0; at < line.glyphs.size(); ++at) {
        if (at == line.cursor) {
            placer.place(line.glyphs[at]);
            const Cell& placed = placer.layout.rows.back().back();
            placer.layout.cursor_row = placer.layout.rows.size() - 1;
            placer.layout.cursor_column = placed.column;
        } else {
            placer.place(line.glyphs[at]);
        }
    }
    const std::size_t row = placer.layout.cursor_row;
    const int column = placer.layout.cursor_column;
    placer.place_cursor();  // the end of the line, which a row filled to its end puts below
    if (line.cursor < line.glyphs.size()) {
        placer.layout.cursor_row = row;
        placer.layout.cursor_column = column;
    }
    return placer.layout;
}

Drawing drawn_prompt(const std::vector<Glyph>& prompt, int columns) {
    Layout layout = lay_out(prompt, EditorLine{}, columns);
    Drawing drawn;
    drawn.rows = layout.rows;
    drawn.cursor_row = layout.rows.size() - 1;
    drawn.cursor_column = row_end(layout.rows.back());
    if (drawn.rows.size() > 1 && drawn.rows.back().empty()) {  // the prompt fills its row
        drawn.rows.pop_back();
        drawn.cursor_row = 0;
        drawn.cursor_column = row_end(drawn.rows[0]);
    }
    return drawn;
}

Drawing nothing_drawn(std::size_t top) {
    Drawing drawn;
    drawn.rows.emplace_back();
    drawn.top = drawn.cursor_row = top;
    return drawn;
}

std::string to_first_row(const Drawing& drawn) {
    std::string out;
    if (drawn.cursor_row > drawn.top) out += "\033[" + std::to_string(drawn.cursor_row - drawn.top) + "A";
    out += '\r';
    return out;
}

std::string redraw(Drawing& drawn, const Layout& wanted, int rows, int columns) {
    columns = std::max(columns, 1);
    const std::size_t height = static_cast<std::size_t>(std::max(rows, 1));
    const std::size_t count = wanted.rows.size();
    std::size_t top = 0;
    if (count > height) {  // taller than the screen: the rows around the cursor
        top = std::clamp(drawn.top, wanted.cursor_row + 1 > height ? wanted.cursor_row + 1 - height : 0,
                         wanted.cursor_row);
        top = std::min(top, count - height);
    }
    const std::size_t last = std::min(count, top + height) - 1;
    std::string out;
    if (top != drawn.top) {
        move_cursor(out, drawn, drawn.top, 0, columns);
        out += "\033[J";
        drawn.top = top;
        drawn.cursor_row = top;
        write_from(out, drawn, wanted, top, 0, last);
    } else {
        const Difference difference = first_difference(drawn, wanted, top, last);
        const bool more_drawn = drawn.rows.size() > last - top + 1;
        if (difference.found || more_drawn) {
            // Where the rows wanted are all drawn, and more below them, the end of the last.
            const std::size_t row = difference.found ? difference.row : last;
            const std::size_t cell = difference.found ? difference.cell : wanted.rows[last].size();
            const std::size_t index = row - top;
            // A row not drawn yet begins after the end of the one above it.
            if (index >= drawn.rows.size()) {
                if (drawn.cursor_row != row - 1) move_cursor(out, drawn, row - 1, 0, columns);
                out += "\r\n";
                drawn.cursor_row = row;
                drawn.cursor_column = 0;
            } else {
                const Row& now = wanted.rows[row];
                const int column = cell < now.size() ? now[cell].column : row_end(now);
                move_cursor(out, drawn, row, column, columns);
                const Row& before = drawn.rows[index];
                if (cell < before.size() || more_drawn || index + 1 < drawn.rows.size()) out += "\033[J";
            }
            write_from(out, drawn, wanted, row, cell, last);
        }
    }
    drawn.rows.assign(wanted.rows.begin() + static_cast<std::ptrdiff_t>(top),
                      wanted.rows.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    move_cursor(out, drawn, wanted.cursor_row, wanted.cursor_column, columns);
    return out;
}
