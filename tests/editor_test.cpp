// The line editor's own parts as functions: the line's edits, the key switch's names for keys,
// the layout of the prompt and the line on a screen, and the redraw's bytes.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>
#include <vector>

#include "editor_drawing.h"
#include "editor_keys.h"
#include "editor_line.h"
#include "test_locale.h"

namespace {

// The line after keys, each a function of the line; "|" marks the cursor in text and in want.
struct EditCase {
    const char* name;
    std::string_view text;
    void (*edit)(EditorLine&);
    std::string_view want;
};

EditorLine line_of(std::string_view marked) {
    EditorLine line;
    const std::size_t bar = marked.find('|');
    insert_text(line, marked.substr(0, bar));
    const std::size_t cursor = line.glyphs.size();
    insert_text(line, marked.substr(bar + 1));
    line.cursor = cursor;
    return line;
}

std::string marked(const EditorLine& line) {
    std::string text;
    for (std::size_t at = 0; at <= line.glyphs.size(); ++at) {
        if (at == line.cursor) text += '|';
        if (at < line.glyphs.size()) text += line.glyphs[at].bytes;
    }
    return text;
}

const EditCase edit_cases[] = {
    {"LeftAtTheStartStays", "|12", move_left, "|12"},
    {"RightAtTheEndStays", "12|", move_right, "12|"},
    {"WordLeftSkipsBlanksThenTheWord", "1 23  |4", move_word_left, "1 |23  4"},
    {"WordLeftFromInsideAWord", "1 23|4", move_word_left, "1 |234"},
    {"WordRightToTheWordsEnd", "1| 23 4", move_word_right, "1 23| 4"},
    {"BackspaceTakesTheCharacterBefore", "12|3", erase_before, "1|3"},
    {"BackspaceTakesAWideCharacterWhole", "1你|2", erase_before, "1|2"},
    {"BackspaceTakesABaseWithItsMark", "1e\xcc\x81|", erase_before, "1|"},
    {"DeleteTakesTheCharacterAt", "1|23", erase_at, "1|3"},
    {"DeleteAtTheEndDoesNothing", "12|", erase_at, "12|"},
    {"CutToStart", "12 3|4", cut_to_start, "|4"},
    {"CutToEnd", "12 3|4", cut_to_end, "12 3|"},
    {"CutWordTakesTheBlanksBeforeTheCursorToo", "1 2 45 |9", cut_word_before, "1 2 |9"},
    {"SwapInTheMiddleMovesOn", "1|23", swap_characters, "21|3"},
    {"SwapAtTheEndSwapsTheLastTwo", "123|", swap_characters, "132|"},
    {"SwapAtTheStartDoesNothing", "|12", swap_characters, "|12"},
    {"SwapWideCharacters", "你|好", swap_characters, "好你|"},
    // A mark that stood alone joins the first printable character put before it, as the same
    // characters typed one by one; one typed after a character joins that character.
    {"ALoneMarkJoinsACharacterPutBeforeIt", "|\xcc\x81" "1",
     [](EditorLine& line) { insert_text(line, "ab"); }, "a\xcc\x81" "b|1"},
    {"ACharacterWithItsMarkPutBeforeALoneMark", "|\xcc\x88",
     [](EditorLine& line) { insert_text(line, "x\xcc\x81"); }, "x\xcc\x88\xcc\x81|"},
    {"MarksAtTheStartOfAnInsertJoinTheCharacterBefore", "b|",
     [](EditorLine& line) { insert_text(line, "\xcc\x88\xcc\x88"); }, "b\xcc\x88\xcc\x88|"},
};

TEST(EditorLine, EachEditGivesItsLine) {
    if (!in_locale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 here";
    for (const EditCase& row : edit_cases) {
        SCOPED_TRACE(row.name);
        EditorLine line = line_of(row.text);
        row.edit(line);
        EXPECT_EQ(marked(line), row.want);
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(EditorLine, WhatACutTakesPutBackPutsAtTheCursor) {
    if (!in_locale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 here";
    EditorLine line = line_of("1 2 3|4");
    cut_word_before(line);
    EXPECT_EQ(marked(line), "1 2 |4");
    move_home(line);
    put_back(line);
    put_back(line);
    EXPECT_EQ(marked(line), "33|1 2 4");
    std::setlocale(LC_CTYPE, "C");
}

struct KeyCase {
    const char* name;
    std::string_view key;
    EditorKey does;
};

const KeyCase key_cases[] = {
    {"CtrlA", "\x01", EditorKey::Home},          {"HomeCsi", "\033[H", EditorKey::Home},
    {"HomeSs3", "\033OH", EditorKey::Home},      {"HomeVt", "\033[1~", EditorKey::Home},
    {"HomeRxvt", "\033[7~", EditorKey::Home},    {"CtrlE", "\x05", EditorKey::End},
    {"EndVt", "\033[4~", EditorKey::End},        {"EndRxvt", "\033[8~", EditorKey::End},
    {"CtrlB", "\x02", EditorKey::Left},          {"CtrlF", "\x06", EditorKey::Right},
    {"Delete", "\033[3~", EditorKey::EraseAt},   {"Backspace", "\x7f", EditorKey::EraseBefore},
    {"CtrlH", "\x08", EditorKey::EraseBefore},   {"CtrlD", "\x04", EditorKey::EndOrEraseAt},
    {"CtrlU", "\x15", EditorKey::CutToStart},    {"CtrlK", "\x0b", EditorKey::CutToEnd},
    {"CtrlW", "\x17", EditorKey::CutWordBefore}, {"CtrlY", "\x19", EditorKey::PutBack},
    {"CtrlT", "\x14", EditorKey::Swap},          {"CtrlLeft", "\033[1;5D", EditorKey::WordLeft},
    {"AltB", "\033b", EditorKey::WordLeft},      {"AltF", "\033f", EditorKey::WordRight},
    {"CtrlP", "\x10", EditorKey::Earlier},       {"CtrlN", "\x0e", EditorKey::Later},
    {"UpSs3", "\033OA", EditorKey::Earlier},     {"CtrlR", "\x12", EditorKey::Search},
    {"CtrlL", "\x0c", EditorKey::Redraw},        {"CtrlV", "\x16", EditorKey::Quote},
    {"Enter", "\r", EditorKey::Enter},           {"CtrlJ", "\n", EditorKey::Enter},
    // Keys the editor does not name do nothing, however a terminal spells them.
    {"CtrlSpace", std::string_view("\0", 1), EditorKey::Nothing},
    {"CtrlG", "\x07", EditorKey::Nothing},       {"CtrlX", "\x18", EditorKey::Nothing},
    {"CtrlO", "\x0f", EditorKey::Nothing},       {"EscapeAlone", "\033", EditorKey::Nothing},
    {"AltX", "\033x", EditorKey::Nothing},       {"AltCapitalB", "\033B", EditorKey::Nothing},
    {"AltDigit", "\0333", EditorKey::Nothing},   {"F1", "\033OP", EditorKey::Nothing},
    {"F5", "\033[15~", EditorKey::Nothing},      {"F12", "\033[24~", EditorKey::Nothing},
    {"Insert", "\033[2~", EditorKey::Nothing},   {"PageUp", "\033[5~", EditorKey::Nothing},
    {"PageDown", "\033[6~", EditorKey::Nothing}, {"CtrlUp", "\033[1;5A", EditorKey::Nothing},
    {"ShiftTab", "\033[Z", EditorKey::Nothing},  {"AltLeftBracket", "\033[", EditorKey::Nothing},
};

TEST(EditorKeys, EachKeyDoesWhatTheListSays) {
    for (const KeyCase& row : key_cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(editor_key(row.key, UserKeys{})), static_cast<int>(row.does));
    }
}

TEST(EditorKeys, TheUsersOwnEraseKillAndWordEraseCharactersWin) {
    const UserKeys user{0x0f, 0x18, 0x01};  // stty erase ^O kill ^X werase ^A
    EXPECT_EQ(editor_key("\x0f", user), EditorKey::EraseBefore);
    EXPECT_EQ(editor_key("\x18", user), EditorKey::CutToStart);
    EXPECT_EQ(editor_key("\x01", user), EditorKey::CutWordBefore);
    EXPECT_EQ(editor_key("\x7f", user), EditorKey::EraseBefore);  // Backspace still erases
}

std::string row_text(const Row& row) {
    std::string text;
    for (const Cell& cell : row) text += cell.shown;
    return text;
}

// The rows a prompt and a line fill, and where the cursor stands.
struct LayoutCase {
    const char* name;
    std::string_view prompt, text;
    int columns;
    std::vector<std::string_view> rows;
    std::size_t cursor_row;
    int cursor_column;
};

const LayoutCase layout_cases[] = {
    {"Short", "p:", "12|", 80, {"p:12"}, 0, 4},
    {"WrapsAtTheColumns", "p:", "123456|", 4, {"p:12", "3456", ""}, 2, 0},
    // The end of the line at a row's end puts a row below, where the cursor would go.
    {"CursorInsideTheSecondRow", "p:", "1234|56", 4, {"p:12", "3456", ""}, 1, 2},
    {"WideCharacterAtTheLastColumnMoves", "", "123你|", 4, {"123", "你"}, 1, 2},
    {"WideCharacterFillingTheRow", "", "12你|", 4, {"12你", ""}, 1, 0},
    {"ControlByteAsCaret", "", "1\x01" "2|", 80, {"1^A2"}, 0, 4},
    {"DeleteAsCaret", "", "\x7f|", 80, {"^?"}, 0, 2},
    {"ByteOfNoCharacter", "", "1\xff" "2|", 80, {"1?2"}, 0, 3},
    {"UpperControl", "", "\xc2\x85|", 80, {"?"}, 0, 1},
    {"TabToTheNextStop", "p:", "1\t2|", 80, {"p:1     2"}, 0, 9},
    {"TabAtAStopIsEight", "", "1234567\t|", 80, {"1234567 "}, 0, 8},
    {"TabNotPastTheRowsEnd", "", "12345\t|", 6, {"12345 ", ""}, 1, 0},
    {"MarkInTheColumnsOfItsBase", "", "e\xcc\x81" "1|", 80, {"e\xcc\x81" "1"}, 0, 2},
    {"LoneMarkAsUnknown", "", "\xcc\x81|", 80, {"?"}, 0, 1},
    {"MarkedCharacterNotInTheLastColumn", "", "123e\xcc\x81|", 4, {"123", "e\xcc\x81"}, 1, 1},
    {"OneColumnScreen", "", "12|", 1, {"1", "2", ""}, 2, 0},
    {"WiderThanTheScreen", "", "你|", 1, {"?", ""}, 1, 0},
};

TEST(EditorDrawing, TheRowsAPromptAndALineFill) {
    if (!in_locale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 here";
    for (const LayoutCase& row : layout_cases) {
        SCOPED_TRACE(row.name);
        const Layout layout = lay_out(glyphs_of(row.prompt), line_of(row.text), row.columns);
        std::vector<std::string> texts;
        for (const Row& cells : layout.rows) texts.push_back(row_text(cells));
        EXPECT_EQ(texts, std::vector<std::string>(row.rows.begin(), row.rows.end()));
        EXPECT_EQ(layout.cursor_row, row.cursor_row);
        EXPECT_EQ(layout.cursor_column, row.cursor_column);
    }
    std::setlocale(LC_CTYPE, "C");
}

// What a key's redraw writes: at the end of a line of 10 or 10,000 characters, only the
// character typed; for Backspace there, a step back and the erase.
TEST(EditorDrawing, AKeyRedrawsFromTheFirstCellThatChanged) {
    const std::vector<Glyph> prompt = glyphs_of("p:");
    for (const std::size_t size : {std::size_t{10}, std::size_t{10000}}) {
        SCOPED_TRACE(size);
        Drawing drawn = drawn_prompt(prompt, 80);
        EditorLine line = line_of(std::string(size, '1') + "|");
        redraw(drawn, lay_out(prompt, line, 80), 24, 80);
        insert_text(line, "2");
        EXPECT_EQ(redraw(drawn, lay_out(prompt, line, 80), 24, 80), "2");
        erase_before(line);
        EXPECT_EQ(redraw(drawn, lay_out(prompt, line, 80), 24, 80), "\033[1D\033[J");
        move_left(line);  // a move alone writes the move
        EXPECT_EQ(redraw(drawn, lay_out(prompt, line, 80), 24, 80), "\033[1D");
    }
}

TEST(EditorDrawing, AnEditInsideARowRewritesFromItsCell) {
    const std::vector<Glyph> prompt = glyphs_of("p:");
    Drawing drawn = drawn_prompt(prompt, 80);
    EditorLine line = line_of("1234|");
    redraw(drawn, lay_out(prompt, line, 80), 24, 80);
    move_home(line);
    redraw(drawn, lay_out(prompt, line, 80), 24, 80);
    insert_text(line, "9");
    // The cursor is after the prompt: the rest of the row, then the cursor back after the 9.
    EXPECT_EQ(redraw(drawn, lay_out(prompt, line, 80), 24, 80), "\033[J91234\033[4D");
}

TEST(EditorDrawing, ALineTallerThanTheScreenShowsTheRowsAroundTheCursor) {
    const std::vector<Glyph> prompt;
    Drawing drawn = nothing_drawn();
    EditorLine line = line_of(std::string(80, '1') + "|");  // 8 full rows and the cursor's
    redraw(drawn, lay_out(prompt, line, 10), 5, 10);
    EXPECT_EQ(drawn.top, 4U);
    EXPECT_EQ(drawn.rows.size(), 5U);
    move_home(line);
    const std::string bytes = redraw(drawn, lay_out(prompt, line, 10), 5, 10);
    EXPECT_EQ(drawn.top, 0U);
    // From the first row shown, erased to the end, the five rows from the line's first; the
    // last of them filled to its end, a CR before the cursor goes up.
    const std::string ten(10, '1');
    EXPECT_EQ(bytes, "\033[4A\033[J" + ten + "\r\n" + ten + "\r\n" + ten + "\r\n" + ten + "\r\n" + ten +
                         "\r\033[4A");
}

}  // namespace
