// editor_line.h: the line being edited, as characters of the dialogue's encoding with what each
// shows, and the edits that the editor's keys make to it. Nothing here reads or draws.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How a character of the line is shown, one rule for every character:
// - a printable character as itself, in its one or two columns, and a character of no width
//   (a combining mark) written after the character before it, in that character's columns;
// - a control byte (0x00 to 0x1F but Tab, and 0x7F) as ^X, two columns;
// - Tab as spaces up to the next multiple of eight columns, as terminals show it;
// - a byte of no character, a control of the upper range (U+0080 to U+009F) and any character
//   the locale gives no width as '?', one column; so is a mark of no width with no printable
//   character before it.
enum class Look { Itself, Caret, Tab, Unknown };

struct Glyph {
    std::string bytes;  // as typed: one character, with the marks of no width that follow it
    Look look;
    int width;  // columns, but for Tab, whose columns depend on where it stands
};

struct EditorLine {
    std::vector<Glyph> glyphs;
    std::size_t cursor = 0;  // glyphs before the cursor
    std::string cut;         // what Ctrl+U, Ctrl+K and Ctrl+W took last, for Ctrl+Y
};

// The glyphs of bytes, as they are shown. A NUL goes in as '?': a line of text holds none.
std::vector<Glyph> glyphs_of(std::string_view bytes);
std::string line_bytes(const EditorLine& line);  // what the reader gets
// What a line shows of bytes that it echoes, with a Tab left for the terminal to move by.
std::string shown_text(std::string_view bytes);

void insert_text(EditorLine& line, std::string_view bytes);  // at the cursor
void set_line(EditorLine& line, std::string_view bytes);     // the whole line, cursor at its end
void set_cursor_at_byte(EditorLine& line, std::size_t offset);  // on the glyph holding offset

void move_left(EditorLine& line);
void move_right(EditorLine& line);
void move_home(EditorLine& line);
void move_end(EditorLine& line);
void move_word_left(EditorLine& line);   // to the start of this word or the one before
void move_word_right(EditorLine& line);  // to the end of this word or the one after
void erase_before(EditorLine& line);     // Backspace
void erase_at(EditorLine& line);         // Delete
void cut_to_start(EditorLine& line);     // Ctrl+U
void cut_to_end(EditorLine& line);       // Ctrl+K
void cut_word_before(EditorLine& line);  // Ctrl+W: back to the white space before a word
void put_back(EditorLine& line);         // Ctrl+Y
void swap_characters(EditorLine& line);  // Ctrl+T
