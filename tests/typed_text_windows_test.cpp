// What the Windows console's input means: typed text in the dialogue's encoding with no best fit,
// every character that is no ASCII one refused by the number reader; one key press or a paste
// among input records; the text records type; the line that ends the input. Runs under wine
// with the Windows build's unit tests.
#include "typed_text_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reader.h"

namespace {

struct BytesCase {
    const char* name;
    std::wstring_view typed;
    Encoding encoding;
    std::string_view bytes;
};

// What Windows' best fit makes of these is in the comments: each would be read as a number.
const BytesCase bytes_cases[] = {
    {"AsciiAsItIs", L"1 -2.5e3\t+.5E-1", Encoding::Gbk, "1 -2.5e3\t+.5E-1"},
    {"CrLfIsOneLineEnd", L"1 2\r\n", Encoding::Gbk, "1 2\n"},
    {"LoneCrStays", L"1\r2", Encoding::Utf8, "1\r2"},
    {"CtrlZStays", L"2\x1a", Encoding::Gbk, "2\x1a"},
    {"InfinityInGbk", L"∞", Encoding::Gbk, "\xa1\xde"},                // 8 at code page 1252
    {"SuperscriptTwoHasNoGbkForm", L"²", Encoding::Gbk, "?"},          // 2 at 936
    {"SuperscriptThreeHasNoGbkForm", L"³", Encoding::Gbk, "?"},        // 3
    {"SuperscriptOneHasNoGbkForm", L"¹", Encoding::Gbk, "?"},          // 1
    {"MinusSignHasNoGbkForm", L"−1", Encoding::Gbk, "?1"},             // -1 at 437, 850, 1252
    {"NoBreakSpaceIsNoSeparator", L"1\u00a02", Encoding::Gbk, "1?2"},  // two numbers, 1 and 2
    {"FullWidthNumberInGbk", L"－１．５ｅ１", Encoding::Gbk,             // -1.5e1
     "\xa3\xad\xa3\xb1\xa3\xae\xa3\xb5\xa3\xe5\xa3\xb1"},
    {"ChineseInGbk", L"你", Encoding::Gbk, "\xc4\xe3"},
    {"PairIsOneCharacterInGbk", L"1😀", Encoding::Gbk, "1?"},
    {"BoldDigitBeyondTheBasicPlaneInGbk", L"𝟏", Encoding::Gbk, "?"},  // 1
    {"LoneHighSurrogateInGbk", L"\xd83d" L"1", Encoding::Gbk, "?1"},
    {"InfinityInUtf8", L"∞", Encoding::Utf8, "\xe2\x88\x9e"},
    {"SuperscriptTwoInUtf8", L"²", Encoding::Utf8, "\xc2\xb2"},
    {"MinusSignInUtf8", L"−1", Encoding::Utf8, "\xe2\x88\x92" "1"},
    {"FullWidthOneInUtf8", L"１", Encoding::Utf8, "\xef\xbc\x91"},
    {"PairInUtf8", L"😀", Encoding::Utf8, "\xf0\x9f\x98\x80"},
    {"LoneLowSurrogateInUtf8", L"1\xde00", Encoding::Utf8, "1?"},
};

TEST(WindowsTypedText, BytesInTheDialoguesEncoding) {
    for (const auto& row : bytes_cases) {
        SCOPED_TRACE(row.name);
        std::string bytes = "before ";
        append_typed_bytes(row.typed, row.encoding, bytes);
        EXPECT_EQ(bytes, "before " + std::string(row.bytes));
    }
}

// Input in memory, for the reader.
struct Text {
    std::string bytes;
    std::size_t at = 0;
};

std::ptrdiff_t fill_from_text(void* source, char* into, std::size_t room) {
    auto& text = *static_cast<Text*>(source);
    const std::size_t size = std::min(room, text.bytes.size() - text.at);
    std::memcpy(into, text.bytes.data() + text.at, size);
    text.at += size;
    return static_cast<std::ptrdiff_t>(size);
}

// Every character beyond ASCII, between two digits, makes a token the reader refuses, in both
// encodings: each has its exact form (in UTF-8 always) or '?', and none becomes a digit, a
// sign, a point, a letter or a space. Beyond the basic plane the mathematical digits stand for
// the rest.
TEST(WindowsTypedText, NoCharacterBeyondAsciiIsReadAsANumber) {
    std::vector<std::wstring> characters;
    for (wchar_t unit = 0x80; unit != 0; ++unit)
        if (!IS_HIGH_SURROGATE(unit) && !IS_LOW_SURROGATE(unit)) characters.emplace_back(1, unit);
    for (char32_t code = 0x1d7ce; code <= 0x1d7ff; ++code)
        characters.push_back({static_cast<wchar_t>(0xd800 + ((code - 0x10000) >> 10)),
                              static_cast<wchar_t>(0xdc00 + ((code - 0x10000) & 0x3ff))});
    for (Encoding encoding : {Encoding::Gbk, Encoding::Utf8}) {
        SCOPED_TRACE(encoding == Encoding::Gbk ? "GBK" : "UTF-8");
        Text text;
        for (const std::wstring& character : characters) {
            std::string bytes;
            append_typed_bytes(character, encoding, bytes);
            // An exact form begins beyond ASCII (a GBK trail byte may be a letter's).
            const bool exact = !bytes.empty() && static_cast<unsigned char>(bytes[0]) >= 0x80;
            ASSERT_TRUE(exact || (bytes == "?" && encoding == Encoding::Gbk))
                << std::hex << static_cast<unsigned>(character[0]);
            text.bytes += "1" + bytes + "1\n";
        }
        auto reader = std::make_unique<Reader>();
        reader->fill = fill_from_text;
        reader->source = &text;
        double value = 0;
        for (const std::wstring& character : characters) {
            ASSERT_EQ(read_element(*reader, value), Read::NotANumber)
                << std::hex << static_cast<unsigned>(character[0]) << " read as " << value;
            skip_line(*reader);
        }
        EXPECT_EQ(read_element(*reader, value), Read::EndOfInput);
    }
}

TEST(WindowsTypedText, ALineThatBeginsWithCtrlZEndsTheInput) {
    EXPECT_TRUE(ends_input(L"\x1a\r\n"));
    EXPECT_TRUE(ends_input(L"\x1a" L"12\r\n"));
    EXPECT_FALSE(ends_input(L"12\x1a\r\n"));
    EXPECT_FALSE(ends_input(L" \x1a\r\n"));
    EXPECT_FALSE(ends_input(L"\r\n"));
}

INPUT_RECORD key(bool down, wchar_t character, WORD virtual_key = 0, WORD repeat = 1) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    record.Event.KeyEvent.wRepeatCount = repeat;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

// Each unit of typed pressed and released, as a console makes the records of a paste.
std::vector<INPUT_RECORD> presses(std::wstring_view typed) {
    std::vector<INPUT_RECORD> records;
    for (wchar_t unit : typed) {
        records.push_back(key(true, unit));
        records.push_back(key(false, unit));
    }
    return records;
}

std::vector<INPUT_RECORD> joined(std::vector<INPUT_RECORD> first,
                                 const std::vector<INPUT_RECORD>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

INPUT_RECORD focus() {
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    return record;
}

struct KeyCase {
    const char* name;
    std::vector<INPUT_RECORD> records;
    std::size_t key;  // records of the first key; 0 for a paste
};

TEST(WindowsTypedText, OneKeyOrAPaste) {
    const INPUT_RECORD up = key(true, 0, VK_UP), shift = key(true, 0, VK_SHIFT);
    const KeyCase cases[] = {
        {"Letter", presses(L"x"), 1},
        {"LetterAloneBeforeItsRelease", {key(true, L'x')}, 1},
        {"EnterAlone", presses(L"\r"), 1},
        {"EscapeAlone", presses(L"\x1b"), 1},
        {"Arrow", {up, key(false, 0, VK_UP)}, 1},
        {"ArrowThenLetters", joined({up}, presses(L"ab")), 1},
        {"TwoLetters", presses(L"xy"), 0},
        {"DigitAndLineEnd", presses(L"1\r"), 0},
        {"LineEndFirst", presses(L"\r1 1 1"), 0},
        {"Problem", presses(L"1 1 1\r4\r5\r"), 0},
        {"ChineseCommit", presses(L"你好"), 3},
        {"ChineseThenDigit", presses(L"你1"), 0},
        {"SurrogatePair", presses(L"😀"), 3},
        {"HighSurrogateBeforeItsLowCame", {key(true, 0xd83d)}, 1},
        {"SurrogatePairThenLetter", presses(L"😀x"), 0},
        {"TwoPairs", presses(L"😀😀"), 7},
        {"LetterThenArrowThenLetter", joined(joined(presses(L"x"), {up}), presses(L"y")), 1},
        {"ShiftAndFocusInsideAPaste",
         joined(joined(presses(L"a"), {shift, focus()}), presses(L"b")), 0},
        {"RepeatedLetterIsOneKey", {key(true, L'x', 0, 3)}, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(key_records(row.records), row.key);
    }
}

TEST(WindowsTypedText, WhatIsAKeyPress) {
    EXPECT_TRUE(is_key_press(key(true, L'x')));
    EXPECT_TRUE(is_key_press(key(true, 0, VK_F12)));
    EXPECT_TRUE(is_key_press(key(true, 0, VK_HOME)));
    EXPECT_FALSE(is_key_press(key(false, L'x')));
    EXPECT_FALSE(is_key_press(key(true, 0, VK_SHIFT)));
    EXPECT_FALSE(is_key_press(key(true, 0, VK_CONTROL)));
    EXPECT_FALSE(is_key_press(key(true, 0, VK_MENU)));
    EXPECT_FALSE(is_key_press(focus()));
    INPUT_RECORD ctrl_c = key(true, 0x03, 'C');
    EXPECT_TRUE(is_ctrl_c(ctrl_c));
    ctrl_c = key(true, 0, 'C');
    ctrl_c.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    EXPECT_TRUE(is_ctrl_c(ctrl_c));
    EXPECT_FALSE(is_ctrl_c(key(true, L'c', 'C')));
    EXPECT_FALSE(is_ctrl_c(key(false, 0x03, 'C')));
}

TEST(WindowsTypedText, WhatRecordsType) {
    struct TypeCase {
        const char* name;
        std::wstring before;
        std::vector<INPUT_RECORD> records;
        std::wstring after;
    };
    const TypeCase cases[] = {
        {"Characters", L"1", presses(L" 2.5"), L"1 2.5"},
        {"ReleasesAndArrowsTypeNothing", L"1",
         {key(false, L'1'), key(true, 0, VK_LEFT), focus()}, L"1"},
        {"RepeatCount", L"", {key(true, L'7', 0, 3)}, L"777"},
        {"Backspace", L"12", presses(L"\b3"), L"13"},
        {"BackspaceTakesAPairBack", L"1😀", presses(L"\b"), L"1"},
        {"BackspaceOnNothing", L"", presses(L"\b\b1"), L"1"},
        {"CtrlZIsTyped", L"", presses(L"\x1a"), L"\x1a"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::wstring text = row.before;
        for (const INPUT_RECORD& record : row.records) type_record(text, record);
        EXPECT_EQ(text, row.after);
    }
}

}  // namespace
