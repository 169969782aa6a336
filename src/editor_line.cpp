// editor_line.cpp: the line and its edits.
#include "editor_line.h"

#include <algorithm>
#include <iterator>

#include "characters.h"

namespace {

// A mark of no width after a printable character belongs to it; anywhere else it is shown as
// '?'.
void add_character(std::vector<Glyph>& glyphs, std::string_view bytes, const Decoded& decoded,
                   bool after_printable) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    // This test comes first so that the last branches see only characters with a usable width. A
    // negative width counts only from 0x80 up: control bytes below that must go on to the Tab and
    // caret branches.
    if (!decoded.valid || (first >= 0x80 && decoded.width < 0) ||
        (decoded.width == 0 && !after_printable)) {
        glyphs.push_back({std::string(bytes), Look::Unknown, 1});
    } else if (first == '\t') {
        glyphs.push_back({"\t", Look::Tab, 0});
    } else if (first < 0x20 || first == 0x7f) {
        // For a NUL the glyph holds a real '?', so the NUL itself is gone from what line_bytes
        // returns. Other control bytes keep their own byte and only look different.
        glyphs.push_back({first == 0 ? "?" : std::string(bytes), first == 0 ? Look::Itself : Look::Caret,
                          first == 0 ? 1 : 2});
    } else if (decoded.width == 0) {
        // A glyph is sure to be there, since a mark with no printable character before it was
        // taken by the first branch. The width stays that of the character the mark joins.
        glyphs.back().bytes.append(bytes);
    } else {
        glyphs.push_back({std::string(bytes), Look::Itself, decoded.width});
    }
}

// A mark of no width that no printable character stood before, shown as '?'.
bool is_lone_mark(const Glyph& glyph) {
    // Bytes that decode to nothing and characters without a width have this look too, so the bytes
    // are decoded again to tell a mark from them.
    if (glyph.look != Look::Unknown) return false;
    const Decoded decoded = decode_character(glyph.bytes);
    return decoded.valid && decoded.width == 0 && decoded.size == glyph.bytes.size();
}

bool is_blank(const Glyph& glyph) { return glyph.bytes == " " || glyph.bytes == "\t"; }

std::string bytes_of(std::vector<Glyph>::const_iterator from, std::vector<Glyph>::const_iterator to) {
    std::string bytes;
    for (; from != to; ++from) bytes += from->bytes;
    return bytes;
}

// Skips the blanks before the cursor, then the word before them. In "12 34 " with the cursor at 6,
// the first loop stops at 5 and the second at 3. With nothing but blanks before the cursor the
// result is 0.
std::size_t word_start(const EditorLine& line) {
    std::size_t at = line.cursor;
    while (at > 0 && is_blank(line.glyphs[at - 1])) --at;
    while (at > 0 && !is_blank(line.glyphs[at - 1])) --at;
    return at;
}

// Takes the glyphs from up to but not including to, and needs from <= to <= the glyph count. The
// cursor lands at from, where the text was.
void cut(EditorLine& line, std::size_t from, std::size_t to) {
    // A cut of nothing, such as Ctrl+U at the start of the line, keeps the text cut earlier for
    // Ctrl+Y.
    if (from == to) return;
    const auto begin = line.glyphs.begin();
    line.cut = bytes_of(begin + static_cast<std::ptrdiff_t>(from), begin + static_cast<std::ptrdiff_t>(to));
    line.glyphs.erase(begin + static_cast<std::ptrdiff_t>(from), begin + static_cast<std::ptrdiff_t>(to));
    line.cursor = from;
}

}  // namespace

std::vector<Glyph> glyphs_of(std::string_view bytes) {
    std::vector<Glyph> glyphs;
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded decoded = decode_character(bytes.substr(at));
        // Joining a mark leaves the look as Itself, so several marks in a row gather on one
        // character. After a Tab or a caret glyph a mark stands alone.
        const bool after_printable = !glyphs.empty() && glyphs.back().look == Look::Itself;
        add_character(glyphs, bytes.substr(at, decoded.size), decoded, after_printable);
        // The loop ends only because each decoded size is at least 1, for invalid bytes too.
        at += decoded.size;
    }
    return glyphs;
}

std::string line_bytes(const EditorLine& line) { return bytes_of(line.glyphs.begin(), line.glyphs.end()); }

std::string shown_text(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (const Glyph& glyph : glyphs_of(bytes)) {
        switch (glyph.look) {
            case Look::Itself:
            case Look::Tab:
                shown += glyph.bytes;
                break;
            case Look::Caret:
                shown.push_back('^');
                // Adding 0x40 turns 0x03 into 'C', shown as ^C. 0x7F has no letter that way and is
                // shown as ^?.
                shown.push_back(glyph.bytes[0] == 0x7f ? '?' : static_cast<char>(glyph.bytes[0] + 0x40));
                break;
            case Look::Unknown:
                shown.push_back('?');
                break;
        }
    }
    return shown;
}

// Glyph by glyph, as the same characters typed one by one: a mark of no width joins a printable
// character before it, and marks that stood alone after the cursor join the first printable
// character put before them.
void insert_text(EditorLine& line, std::string_view bytes) {
    std::vector<Glyph> added = glyphs_of(bytes);
    if (added.empty()) return;
    const auto split = line.glyphs.begin() + static_cast<std::ptrdiff_t>(line.cursor);
    // The tail is set aside so that each new glyph can be pushed at the end, with back() being the
    // glyph just before it.
    std::vector<Glyph> after(std::make_move_iterator(split), std::make_move_iterator(line.glyphs.end()));
    line.glyphs.erase(split, line.glyphs.end());
    std::size_t kept = 0;  // of after, the marks that joined a character put before them
    for (Glyph& glyph : added) {
        // glyphs_of saw only the new bytes, so a mark at their head came out as lone although a
        // printable character may stand before the cursor. Here it joins that character, and no
        // glyph is added.
        if (is_lone_mark(glyph) && !line.glyphs.empty() && line.glyphs.back().look == Look::Itself) {
            line.glyphs.back().bytes += glyph.bytes;
            continue;
        }
        line.glyphs.push_back(std::move(glyph));
        Glyph& put = line.glyphs.back();
        if (put.look != Look::Itself || kept == after.size() || !is_lone_mark(after[kept])) continue;
        // The marks after the cursor come next to the character, then those typed with it.
        const std::string own = put.bytes.substr(decode_character(put.bytes).size);
        // The character's own marks are trimmed off and put back last: for a typed with mark y,
        // before a waiting mark x, the glyph becomes a, x, y.
        put.bytes.resize(put.bytes.size() - own.size());
        while (kept < after.size() && is_lone_mark(after[kept])) put.bytes += after[kept++].bytes;
        put.bytes += own;
    }
    // Set before the tail returns, so the cursor ends up right after the inserted text. The marks
    // counted in kept already live in a new glyph and are left out of the tail.
    line.cursor = line.glyphs.size();
    line.glyphs.insert(line.glyphs.end(), std::make_move_iterator(after.begin() + static_cast<std::ptrdiff_t>(kept)),
                       std::make_move_iterator(after.end()));
}

void set_line(EditorLine& line, std::string_view bytes) {
    line.glyphs = glyphs_of(bytes);
    line.cursor = line.glyphs.size();
}

// Counts the glyphs that end at or before offset. With glyphs of 1, 3 and 1 bytes, offset 2 falls
// inside the second and gives cursor 1; an offset of 5 or more gives the end of the line.
void set_cursor_at_byte(EditorLine& line, std::size_t offset) {
    std::size_t at = 0, bytes = 0;
    while (at < line.glyphs.size() && bytes + line.glyphs[at].bytes.size() <= offset)
        bytes += line.glyphs[at++].bytes.size();
    line.cursor = at;
}

void move_left(EditorLine& line) {
    if (line.cursor > 0) --line.cursor;
}

void move_right(EditorLine& line) {
    if (line.cursor < line.glyphs.size()) ++line.cursor;
}

void move_home(EditorLine& line) { line.cursor = 0; }

void move_end(EditorLine& line) { line.cursor = line.glyphs.size(); }

void move_word_left(EditorLine& line) { line.cursor = word_start(line); }

void move_word_right(EditorLine& line) {
    std::size_t at = line.cursor;
    while (at < line.glyphs.size() && is_blank(line.glyphs[at])) ++at;
    while (at < line.glyphs.size() && !is_blank(line.glyphs[at])) ++at;
    line.cursor = at;
}

void erase_before(EditorLine& line) {
    if (line.cursor == 0) return;
    // The decrement both moves the cursor and picks the glyph to erase, which goes with all its
    // marks.
    line.glyphs.erase(line.glyphs.begin() + static_cast<std::ptrdiff_t>(--line.cursor));
}

void erase_at(EditorLine& line) {
    if (line.cursor < line.glyphs.size())
        line.glyphs.erase(line.glyphs.begin() + static_cast<std::ptrdiff_t>(line.cursor));
}

void cut_to_start(EditorLine& line) { cut(line, 0, line.cursor); }

void cut_to_end(EditorLine& line) { cut(line, line.cursor, line.glyphs.size()); }

// Blanks between the word and the cursor are cut with it: "12 34 " becomes "12 ", and "34 " is
// kept for Ctrl+Y.
void cut_word_before(EditorLine& line) { cut(line, word_start(line), line.cursor); }

// The cut text is not used up, so it can be put back again.
void put_back(EditorLine& line) {
    const std::string text = line.cut;
    insert_text(line, text);
}

void swap_characters(EditorLine& line) {
    const std::size_t size = line.glyphs.size();
    if (line.cursor == 0 || size < 2) return;
    // At the end of the line the last two glyphs change places, elsewhere the two around the
    // cursor. "abc" with the cursor at 3 becomes "acb", cursor still 3; with the cursor at 1 it
    // becomes "bac", cursor 2.
    const std::size_t at = line.cursor == size ? size - 1 : line.cursor;
    std::swap(line.glyphs[at - 1], line.glyphs[at]);
    line.cursor = at + 1;
}
