// typed_text_windows.cpp: what the console's input records and lines mean: a key or a paste at
// the key wait, the text that records type, and a typed line in the dialogue's encoding.
#include "typed_text_windows.h"

namespace {

constexpr UINT gbk_code_page = 936;
constexpr wchar_t ctrl_c = 0x03;
constexpr wchar_t ctrl_z = 0x1a;
constexpr char no_form = '?';  // a token with it in is no number, nor a dimension

bool is_key_down(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown;
}

wchar_t character_of(const INPUT_RECORD& record) { return record.Event.KeyEvent.uChar.UnicodeChar; }

void append_utf8(std::wstring_view character, std::string& into) {
    char32_t code = character[0];
    if (character.size() == 2) {
        code = 0x10000 + ((code - 0xd800) << 10) + (character[1] - 0xdc00u);
    } else if (IS_HIGH_SURROGATE(character[0]) || IS_LOW_SURROGATE(character[0])) {
        into.push_back(no_form);  // half of a pair is no character
        return;
    }
    if (code < 0x800) {
        into.push_back(static_cast<char>(0xc0 | (code >> 6)));
    } else if (code < 0x10000) {
        into.push_back(static_cast<char>(0xe0 | (code >> 12)));
        into.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    } else {
        into.push_back(static_cast<char>(0xf0 | (code >> 18)));
        into.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
        into.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    }
    into.push_back(static_cast<char>(0x80 | (code & 0x3f)));
}

// The code page's own form of a character beyond ASCII, where it has one: a form that reads
// back as the same character. Windows' best fit (² as 2, ∞ as 8, １ as 1) does not; nor does
// anything beyond the basic plane, which code page 936 lacks.
void append_gbk(std::wstring_view character, std::string& into) {
    const bool in_the_basic_plane = character.size() == 1 && !IS_HIGH_SURROGATE(character[0]) &&
                                    !IS_LOW_SURROGATE(character[0]);
    char bytes[2];
    BOOL used_default = FALSE;
    int size = 0;
    if (in_the_basic_plane)
        size = WideCharToMultiByte(gbk_code_page, WC_NO_BEST_FIT_CHARS, character.data(), 1, bytes,
                                   sizeof bytes, nullptr, &used_default);
    wchar_t back = 0;
    if (size > 0 && !used_default &&
        MultiByteToWideChar(gbk_code_page, MB_ERR_INVALID_CHARS, bytes, size, &back, 1) == 1 &&
        back == character[0]) {
        into.append(bytes, static_cast<std::size_t>(size));
        return;
    }
    into.push_back(no_form);
}

}  // namespace

bool is_key_press(const INPUT_RECORD& record) {
    if (!is_key_down(record)) return false;
    if (character_of(record) != 0) return true;
    switch (record.Event.KeyEvent.wVirtualKeyCode) {
        case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN:
        case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
            return false;
        default:
            return true;
    }
}

bool is_ctrl_c(const INPUT_RECORD& record) {
    if (!is_key_down(record)) return false;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const bool ctrl = (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    return key.uChar.UnicodeChar == ctrl_c || (ctrl && key.wVirtualKeyCode == 'C');
}

bool is_enter(const INPUT_RECORD& record) {
    return is_key_down(record) && character_of(record) == L'\r';
}

// The characters that came together run up to the first key without one (an arrow, a function
// key); releases, a lone Shift and other events between them belong to the run.
std::size_t key_records(std::span<const INPUT_RECORD> records) {
    if (records.empty() || character_of(records[0]) == 0) return 1;
    std::size_t characters = 0, last = 0;
    bool beyond_ascii_only = true;
    wchar_t previous = 0;
    for (std::size_t at = 0; at < records.size(); ++at) {
        if (!is_key_down(records[at])) continue;
        const wchar_t character = character_of(records[at]);
        if (character == 0) {
            if (is_key_press(records[at])) break;
            continue;
        }
        if (!(IS_LOW_SURROGATE(character) && IS_HIGH_SURROGATE(previous))) ++characters;
        beyond_ascii_only = beyond_ascii_only && character >= 0x80;
        previous = character;
        last = at;
    }
    return characters <= 1 || beyond_ascii_only ? last + 1 : 0;
}

void type_record(std::wstring& text, const INPUT_RECORD& record) {
    if (!is_key_down(record) || character_of(record) == 0) return;
    const wchar_t character = character_of(record);
    const WORD repeats = record.Event.KeyEvent.wRepeatCount;
    const WORD times = repeats > 0 ? repeats : 1;
    for (WORD time = 0; time < times; ++time) {
        if (character != L'\b') {
            text.push_back(character);
            continue;
        }
        if (text.empty()) continue;
        const std::size_t size = text.size();
        const bool pair =
            size >= 2 && IS_LOW_SURROGATE(text[size - 1]) && IS_HIGH_SURROGATE(text[size - 2]);
        text.resize(size - (pair ? 2 : 1));
    }
}

bool ends_input(std::wstring_view line) { return !line.empty() && line[0] == ctrl_z; }

void append_typed_bytes(std::wstring_view typed, Encoding encoding, std::string& into) {
    for (std::size_t at = 0; at < typed.size(); ++at) {
        const wchar_t unit = typed[at];
        if (unit < 0x80) {
            const bool cr_lf = unit == L'\r' && at + 1 < typed.size() && typed[at + 1] == L'\n';
            if (!cr_lf) into.push_back(static_cast<char>(unit));
            continue;
        }
        const bool pair =
            IS_HIGH_SURROGATE(unit) && at + 1 < typed.size() && IS_LOW_SURROGATE(typed[at + 1]);
        const std::wstring_view character = typed.substr(at, pair ? 2 : 1);
        if (encoding == Encoding::Utf8)
            append_utf8(character, into);
        else
            append_gbk(character, into);
        at += character.size() - 1;
    }
}
