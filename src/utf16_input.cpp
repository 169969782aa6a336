// utf16_input.cpp: UTF-16 input turned into the dialogue's encoding as it streams past, and
// every other input handed on untouched. The mark is looked for once, in the first two bytes;
// after that, input without one goes straight from the fill to the reader.
#include "utf16_input.h"

#include <algorithm>
#include <cstring>

namespace {

using Form = Utf16Input::Form;

// Stands for what is no character: a lone half of a surrogate pair, an odd last byte.
constexpr char32_t no_character = 0xffffffff;
// The byte such a thing becomes: 0xFF is no byte of GBK nor of UTF-8, so the reader refuses it
// as it refuses any byte of no character in a file.
constexpr char no_character_byte = '\xff';

// The bytes of one character in the dialogue's encoding, into bytes (room for 4); how many.
//
// UTF-8 is written exactly. GBK keeps ASCII as it is and makes every other character the one
// byte 0xFF, which needs no table of GBK's characters and is sound for the reader: numbers are
// ASCII, and a token is a number only when it is ASCII digits, signs, points and an exponent
// through to white space. A character beyond ASCII typed in GBK is two bytes, the first beyond
// ASCII and the second never white space, so it makes its token no number, wherever it stands;
// the one byte 0xFF does exactly the same. A full-width digit (U+FF10 to U+FF19) so stays no
// digit, as it is no digit typed in GBK (A3 B0 to A3 B9), and nothing beyond ASCII can become a
// space that would split a token.
std::size_t encode(char32_t code, Encoding encoding, char* bytes) {
    if (code < 0x80) {
        bytes[0] = static_cast<char>(code);
        return 1;
    }
    if (code == no_character || encoding == Encoding::Gbk) {
        bytes[0] = no_character_byte;
        return 1;
    }
    if (code < 0x800) {
        bytes[0] = static_cast<char>(0xc0 | (code >> 6));
        bytes[1] = static_cast<char>(0x80 | (code & 0x3f));
        return 2;
    }
    if (code < 0x10000) {
        bytes[0] = static_cast<char>(0xe0 | (code >> 12));
        bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3f));
        return 3;
    }
    bytes[0] = static_cast<char>(0xf0 | (code >> 18));
    bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    bytes[3] = static_cast<char>(0x80 | (code & 0x3f));
    return 4;
}

// Reads more of the input after the raw bytes not yet handed on; false at the end of input.
bool read_raw(Utf16Input& input) {
    if (input.raw_ended) return false;
    const std::size_t left = input.raw_end - input.raw_begin;
    std::memmove(input.raw, input.raw + input.raw_begin, left);
    input.raw_begin = 0;
    input.raw_end = left;
    const std::ptrdiff_t got = input.fill(input.source, reinterpret_cast<char*>(input.raw) + left,
                                          Utf16Input::raw_capacity - left);
    if (got <= 0) {
        input.raw_ended = true;
        return false;
    }
    input.raw_end += static_cast<std::size_t>(got);
    return true;
}

bool is_high_half(unsigned unit) { return unit >= 0xd800 && unit < 0xdc00; }
bool is_low_half(unsigned unit) { return unit >= 0xdc00 && unit < 0xe000; }

unsigned unit_at(const Utf16Input& input, std::size_t at) {
    const unsigned char* bytes = input.raw + at;
    const unsigned first = bytes[0], second = bytes[1];
    return input.form == Form::LittleEndian ? first | second << 8 : first << 8 | second;
}

// Takes the next character from the raw bytes. False where they hold no whole one: none are
// left, or the rest of one (a unit's second byte, a pair's second half) may still come.
bool take_character(Utf16Input& input, char32_t& code) {
    const std::size_t left = input.raw_end - input.raw_begin;
    if (left < 2) {
        if (left == 0 || !input.raw_ended) return false;
        input.raw_begin += 1;
        code = no_character;  // an odd last byte
        return true;
    }
    const unsigned first = unit_at(input, input.raw_begin);
    if (!is_high_half(first)) {
        input.raw_begin += 2;
        code = is_low_half(first) ? no_character : first;
        return true;
    }
    if (left < 4 && !input.raw_ended) return false;
    const unsigned second = left >= 4 ? unit_at(input, input.raw_begin + 2) : 0;
    if (!is_low_half(second)) {
        input.raw_begin += 2;  // a lone high half; what follows it is a character of its own
        code = no_character;
        return true;
    }
    input.raw_begin += 4;
    code = 0x10000 + ((first - 0xd800) << 10) + (second - 0xdc00);
    return true;
}

std::ptrdiff_t convert(Utf16Input& input, char* into, std::size_t room) {
    std::size_t put = 0;
    for (;;) {
        while (put < room && input.pending_begin < input.pending_end)
            into[put++] = input.pending[input.pending_begin++];
        if (put == room) break;
        char32_t code = 0;
        if (!take_character(input, code)) {
            if (put > 0) break;  // what is converted goes first; the rest may be a while
            if (!read_raw(input) && input.raw_begin == input.raw_end) break;
            continue;
        }
        input.pending_begin = 0;
        input.pending_end = encode(code, input.encoding, input.pending);
    }
    return static_cast<std::ptrdiff_t>(put);
}

// The first two bytes say which: a byte that cannot begin a mark decides at once, so that a
// first line of one byte is never held back for a second.
void find_form(Utf16Input& input) {
    while (input.raw_end - input.raw_begin < 2 &&
           (input.raw_end == input.raw_begin || input.raw[input.raw_begin] == 0xff ||
            input.raw[input.raw_begin] == 0xfe) &&
           read_raw(input)) {
    }
    const bool marked = input.raw_end - input.raw_begin >= 2 &&
                        is_utf16_mark(input.raw[input.raw_begin], input.raw[input.raw_begin + 1]);
    if (!marked) {
        input.form = Form::Bytes;
        return;
    }
    input.form = input.raw[input.raw_begin] == 0xff ? Form::LittleEndian : Form::BigEndian;
    input.raw_begin += 2;
}

}  // namespace

bool is_utf16_mark(unsigned char first, unsigned char second) {
    return (first == 0xff && second == 0xfe) || (first == 0xfe && second == 0xff);
}

std::ptrdiff_t fill_from_utf16_input(void* source, char* into, std::size_t room) {
    auto& input = *static_cast<Utf16Input*>(source);
    if (input.form == Form::Unknown) find_form(input);
    if (input.form != Form::Bytes) return convert(input, into, room);
    if (input.raw_begin == input.raw_end)
        return input.raw_ended ? 0 : input.fill(input.source, into, room);
    const std::size_t size = std::min(room, input.raw_end - input.raw_begin);
    std::memcpy(into, input.raw + input.raw_begin, size);
    input.raw_begin += size;
    return static_cast<std::ptrdiff_t>(size);
}
