// editor_text.cpp: the conversions between the locale's bytes and libedit's characters.
#include "editor_text.h"

#include <climits>
#include <cwchar>
#include <cwctype>

// A character cut off at the end fails just as an invalid byte does; empty input passes.
bool is_text(std::string_view bytes) {
    std::mbstate_t state{};
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = std::mbrtowc(nullptr, bytes.data() + at, bytes.size() - at, &state);
        if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2)) return false;
        // mbrtowc returns 0 for a NUL, which still takes up one byte; adding 0 would loop here
        // forever.
        at += size == 0 ? 1 : size;
    }
    return true;
}

std::wstring line_text(std::string_view bytes) {
    std::wstring characters;
    characters.reserve(bytes.size());
    std::mbstate_t state{};
    for (std::size_t at = 0; at < bytes.size();) {
        wchar_t character;
        const std::size_t size = std::mbrtowc(&character, bytes.data() + at, bytes.size() - at, &state);
        // One '?' stands for one byte, and decoding restarts at the next with a fresh state, so a
        // good character after a bad byte survives: in UTF-8, E4 41 becomes "?A".
        if (size == 0 || size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2)) {
            characters.push_back(L'?');
            state = {};
            ++at;
        } else {
            characters.push_back(character);
            at += size;
        }
    }
    return characters;
}

std::string shown_text(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    std::mbstate_t state{};
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == 0) {  // the '?' that libedit's line holds in its place
            shown.push_back('?');
            ++at;
            continue;
        }
        // Adding 0x40 gives the caret letter: 0x01 shows as ^A, ESC (0x1b) as ^[. Tab is left for
        // the decoding below.
        if (byte < 0x20 && byte != '\t') {
            shown.push_back('^');
            shown.push_back(static_cast<char>(byte + 0x40));
            ++at;
            continue;
        }
        if (byte == 0x7f) {
            shown.append("^?");
            ++at;
            continue;
        }
        wchar_t character;
        const std::size_t size = std::mbrtowc(&character, bytes.data() + at, bytes.size() - at, &state);
        // The size tests come first because character is set only when decoding succeeds. Tab is
        // exempted since iswprint rejects it.
        if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2) ||
            (byte != '\t' && !std::iswprint(static_cast<wint_t>(character)))) {
            shown.push_back('?');
            state = {};
            // An unprintable character is skipped whole for its single '?', while bytes that don't
            // decode cost one '?' each.
            at += size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2) ? 1 : size;
        } else {
            shown.append(bytes.substr(at, size));
            at += size;
        }
    }
    return shown;
}

std::string encoded(std::wstring_view characters) {
    std::string bytes;
    char one[MB_LEN_MAX];
    std::mbstate_t state{};
    for (wchar_t character : characters) {
        const std::size_t size = std::wcrtomb(one, character, &state);
        if (size == static_cast<std::size_t>(-1)) {
            // After a failed conversion the state is unspecified, so it is reset before the next
            // character.
            bytes.push_back('?');
            state = {};
        } else {
            bytes.append(one, size);
        }
    }
    return bytes;
}

std::wstring decoded(const std::string& bytes) {
    // No character takes less than one byte, so this is room enough; the resize below trims it.
    std::wstring characters(bytes.size(), L'\0');
    std::mbstate_t state{};
    const char* from = bytes.c_str();
    // Conversion stops at the first NUL, so "ab", NUL, "cd" gives only "ab".
    const std::size_t size = std::mbsrtowcs(characters.data(), &from, characters.size(), &state);
    characters.resize(size == static_cast<std::size_t>(-1) ? 0 : size);
    return characters;
}
