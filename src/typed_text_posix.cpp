// typed_text_posix.cpp: the grammar of typed text.
#include "typed_text_posix.h"

#include <climits>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "keys_posix.h"

// Sorts the bytes at the head of typed input for the line editor, and converts between the
// locale's bytes and wide characters. head_of looks for markers and escapes first, then measures
// plain text with plain_length; take_plain_run advances by the same plain_character, so both agree
// on what is plain. The conversions stand apart from that path. All of it decodes by the current C
// locale, which has to be set beforehand, and each call starts from a fresh conversion state, so
// nothing carries over between calls.
bool is_line_end(char byte) { return byte == '\r' || byte == '\n'; }

bool is_erase(char byte) { return byte == 0x7f || byte == '\b'; }

// bytes must not be empty, since its first byte is read unchecked.
std::size_t plain_character(std::string_view bytes) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte < 0x80) return (byte < 0x20 && byte != '\t') || byte == 0x7f ? 0 : 1;
    std::mbstate_t state{};
    wchar_t character;
    const std::size_t size = std::mbrtowc(&character, bytes.data(), bytes.size(), &state);
    // The two error values are huge as a size_t, so they are sorted out before size counts as a
    // length. An incomplete character gives 0 and stays untaken: the first two bytes of a
    // three-byte UTF-8 character wait for the third.
    if (size == static_cast<std::size_t>(-1)) return 1;
    if (size == static_cast<std::size_t>(-2) || size == 0 ||
        !std::iswprint(static_cast<wint_t>(character)))
        return 0;
    return size;
}

std::size_t plain_length(std::string_view bytes) {
    std::size_t at = 0;
    for (std::size_t size; at < bytes.size() && (size = plain_character(bytes.substr(at))) > 0;)
        at += size;
    return at;
}

std::size_t take_plain_run(std::string_view bytes, std::string& text) {
    std::vector<unsigned char> sizes;  // of the characters in text, to erase the last one
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (const std::size_t size = plain_character(bytes.substr(at)); size > 0) {
            text.append(bytes.substr(at, size));
            sizes.push_back(static_cast<unsigned char>(size));
            at += size;
        } else if (is_erase(bytes[at]) && !sizes.empty()) {
            text.resize(text.size() - sizes.back());
            sizes.pop_back();
            ++at;
        } else {
            break;
        }
    }
    return at;
}

Head head_of(std::string_view typed, bool line_empty, bool quoting, bool searching) {
    // Both markers begin with ESC, so they are compared before the test for a plain escape.
    if (typed.starts_with(paste_start)) return Head::PasteStart;
    if (typed.starts_with(paste_end)) return Head::PasteEnd;
    if (typed[0] == '\033') return Head::Escape;
    const std::size_t plain = plain_length(typed);
    const bool line_end_follows = plain < typed.size() && is_line_end(typed[plain]);
    if (searching)
        return plain > 0 && (line_end_follows || plain >= pasted_run) ? Head::PastedText : Head::Character;
    // plain may be 0 here: Enter alone on an empty line is a WholeLine.
    if (line_empty && (line_end_follows || plain >= long_line)) return Head::WholeLine;
    // plain counts bytes, so one three-byte character is already a burst, while a lone ASCII
    // letter is one only with an erase right behind it.
    const bool burst = plain >= 2 || (plain == 1 && plain < typed.size() && is_erase(typed[1]));
    return burst && !quoting ? Head::PlainRun : Head::Character;
}

bool is_text(std::string_view bytes) {
    std::mbstate_t state{};
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = std::mbrtowc(nullptr, bytes.data() + at, bytes.size() - at, &state);
        if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2)) return false;
        // A NUL decodes with size 0; stepping over its one byte keeps the loop moving, and it
        // counts as text.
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
        if (size == 0 || size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2)) {
            characters.push_back(L'?');
            // A failed decode leaves the state unusable, so it starts afresh at the next byte. A
            // character cut off after two bytes thus becomes two '?'.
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
        if (byte < 0x20 && byte != '\t') {
            shown.push_back('^');
            // ESC, 0x1b, becomes 0x5b, which shows as "^[". DEL has its own case below because
            // adding 0x40 to it would leave ASCII.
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
        if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2) ||
            (byte != '\t' && !std::iswprint(static_cast<wint_t>(character)))) {
            shown.push_back('?');
            state = {};
            // A bad byte is skipped alone, but a whole unprintable character is skipped at its
            // full size and shows as a single '?'.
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
            bytes.push_back('?');
            state = {};
        } else {
            bytes.append(one, size);
        }
    }
    return bytes;
}

std::wstring decoded(const std::string& bytes) {
    // No character takes less than one byte, so bytes.size() wide characters are room enough; the
    // resize below cuts the rest.
    std::wstring characters(bytes.size(), L'\0');
    std::mbstate_t state{};
    const char* from = bytes.c_str();
    const std::size_t size = std::mbsrtowcs(characters.data(), &from, characters.size(), &state);
    characters.resize(size == static_cast<std::size_t>(-1) ? 0 : size);
    return characters;
}
