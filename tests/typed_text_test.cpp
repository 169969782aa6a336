// The grammar of typed text at the line editor (what the head of the typed bytes is), the
// line's bytes and what it shows of them, and the prompt tracker (the text on the cursor's row).
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <string_view>

#include "editor_line.h"
#include "prompt_tracker.h"
#include "test_locale.h"
#include "typed_bytes.h"

namespace {

// One call of head_of: the bytes waiting, the editor's state at that moment, and the kind expected
// for the front of them.
struct HeadCase {
    const char* name;
    std::string_view typed;
    // The same bytes can change kind with these: "12" is one Character after Ctrl+V, where "12 "
    // on an empty line is a PlainRun.
    bool line_empty, quoting, searching;
    Head head;
};

// Cases come in contrasting groups. A line with its end is a WholeLine on an empty line but a
// PlainRun after text. During a search "34" is taken as a Character, while a line end or a very
// long run makes it PastedText. "\x01" "12" is split because a hex escape would swallow the digits
// after it.
const HeadCase head_cases[] = {
    {"PasteStart", "\033[200~1 2", true, false, false, Head::PasteStart},
    {"PasteEnd", "\033[201~", false, false, false, Head::PasteEnd},
    {"ArrowIsAnEscape", "\033[D", false, false, false, Head::Escape},
    {"EscapeAlone", "\033", true, false, false, Head::Escape},
    {"LineOnAnEmptyLine", "1 2 3\r4", true, false, false, Head::WholeLine},
    {"LineAfterText", "1 2 3\r", false, false, false, Head::PlainRun},
    {"RunWithoutLineEnd", "12 ", true, false, false, Head::PlainRun},
    {"OneCharacterAndBackspace", "1\x7f", false, false, false, Head::PlainRun},
    {"OneCharacter", "7", true, false, false, Head::Character},
    {"ControlKey", "\x01" "12", false, false, false, Head::Character},
    {"AfterCtrlVARunIsOneKey", "12", false, true, false, Head::Character},
    {"TypingDuringASearch", "34", false, false, true, Head::Character},
    {"LineDuringASearchIsAPaste", "3 4\r", false, false, true, Head::PastedText},
    {"LongRunDuringASearchIsAPaste", std::string_view("1111111111111111111111111111111111111111111111111111111111111111"
                                                      "1111111111111111111111111111111111111111111111111111111111111111"
                                                      "1111111111111111111111111111111111111111111111111111111111111111"
                                                      "1111111111111111111111111111111111111111111111111111111111111111"),
     false, false, true, Head::PastedText},
    {"EscapeDuringASearch", "\033[C", false, false, true, Head::Escape},
};

TEST(TypedText, WhatTheHeadOfTheTypedBytesIs) {
    if (!in_locale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 here";
    for (const HeadCase& row : head_cases) {
        SCOPED_TRACE(row.name);
        // Compared as int so that a failure prints the two values as numbers.
        EXPECT_EQ(static_cast<int>(head_of(row.typed, row.line_empty, row.quoting, row.searching)),
                  static_cast<int>(row.head));
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_CTYPE, "C");
}

struct FormCase {
    const char* name;
    std::string_view bytes;
    std::string_view line;   // as the line holds them
    std::string_view shown;  // as the editor echoes them
};

// The line and its echo differ on purpose. A NUL becomes '?' in the line itself, while a stray
// 0xff stays in the line and only its echo is '?'. A cut character echoes one '?' per byte, but
// U+0088, two bytes long, echoes a single one. The NUL case gives its length, 4, since a view made
// from the bare literal would stop at the NUL.
const FormCase form_cases[] = {
    {"Text", "1 2\t3", "1 2\t3", "1 2\t3"},
    {"ControlBytes", "7\x7f" "6\x01\x1b[D", "7\x7f" "6\x01\x1b[D", "7^?6^A^[[D"},
    {"NulAndStrayBytes", std::string_view("7\0\xff" "6", 4), "7?\xff" "6", "7??6"},
    {"Chinese", "\xe7\xac\xac" "1", "\xe7\xac\xac" "1", "\xe7\xac\xac" "1"},
    {"CharacterCutAtTheEnd", "1\xe7\xac", "1\xe7\xac", "1??"},
    {"UpperControlAndCombining", "\xc2\x88" "e\xcc\x81", "\xc2\x88" "e\xcc\x81", "?e\xcc\x81"},
};

TEST(TypedText, PastedBytesInTheLineAndOnTheScreen) {
    if (!in_locale("C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 here";
    for (const FormCase& row : form_cases) {
        SCOPED_TRACE(row.name);
        EditorLine line;
        insert_text(line, row.bytes);
        EXPECT_EQ(line_bytes(line), row.line);
        // Made from the pasted bytes, not from the line, so the two results are checked
        // independently.
        EXPECT_EQ(shown_text(row.bytes), row.shown);
    }
    std::setlocale(LC_CTYPE, "C");
}

struct RowCase {
    const char* name;
    const char* locale;
    std::string_view written;
    int columns;
    std::string_view row;  // the cursor's row
    bool known;            // the column is known
};

// At 10 columns, 第1行:第2 fills 9, and 行, two wide, moves down whole to start the cursor's row. At 6
// columns, 12345 leaves one free, so 第 moves likewise.
const RowCase row_cases[] = {
    {"RowLabel", "C.UTF-8", "请输入矩阵B:\n第1行:", 80, "第1行:", true},
    {"EscapesLeftOut", "C.UTF-8", "\033[H\033[2J\033[3J第2行:", 80, "第2行:", true},
    {"WideCharactersWrap", "C.UTF-8", "第1行:第2行:第3行:", 10, "行:第3行:", true},  // 6, then 9
    {"WideCharacterThatDoesNotFitMoves", "C.UTF-8", "12345第", 6, "第", true},
    {"GbkRowLabel", "zh_CN.GBK", "\xb5\xda" "1" "\xd0\xd0:", 80, "\xb5\xda" "1" "\xd0\xd0:", true},
    {"CarriageReturnStartsAgain", "C.UTF-8", "abc\rde", 80, "de", true},
};

TEST(PromptTracker, TheTextOnTheCursorsRow) {
    for (const RowCase& row : row_cases) {
        SCOPED_TRACE(row.name);
        if (!std::setlocale(LC_CTYPE, row.locale)) {
#ifndef MATMUL_NO_HOST_DATA  // a static cross build under qemu may find no locale but C
            ADD_FAILURE() << "no locale " << row.locale;
#endif
            // Only this row is passed over; rows in other locales still run.
            continue;
        }
        PromptTracker tracker;
        track_output(tracker, row.written);
        EXPECT_EQ(cursor_row_text(tracker, row.columns), row.row);
        // Each row above expects a known column; the test below covers the overflow.
        EXPECT_EQ(!tracker.overflow, row.known);
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(PromptTracker, ALineLongerThanItKeepsHasNoKnownColumnUntilTheNextLine) {
    PromptTracker tracker;
    // One byte more than shown_limit, with no line end to start the row afresh.
    track_output(tracker, std::string(shown_limit + 1, 'x'));
    EXPECT_TRUE(tracker.overflow);
    // The line end clears the overflow, and tracking starts again with the text after it.
    track_output(tracker, "\n" "ok");
    EXPECT_FALSE(tracker.overflow);
    EXPECT_EQ(cursor_row_text(tracker, 80), "ok");
}

}  // namespace
