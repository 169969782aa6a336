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

}  // namespace
