// utf16_input.h: the input as the reader is given it. Input that begins with a byte-order mark
// of UTF-16, FF FE (little-endian, as Notepad's "Unicode" and PowerShell 5.1's ">" write it) or
// FE FF (big-endian), is read as UTF-16 text and handed on in the dialogue's encoding; any other
// input is handed on as the bytes it is, where the reader skips a UTF-8 mark itself.
#pragma once
#include <cstddef>

#include "encoding.h"
#include "reader.h"

struct Utf16Input {
    Fill fill;          // the input's own bytes
    void* source;
    Encoding encoding;  // the dialogue's, which the reader is given
    enum class Form { Unknown, Bytes, LittleEndian, BigEndian } form = Form::Unknown;
    static constexpr std::size_t raw_capacity = 1 << 14;
    unsigned char raw[raw_capacity] = {};  // the input's bytes read and not yet handed on
    std::size_t raw_begin = 0, raw_end = 0;
    bool raw_ended = false;  // fill has reported the end of input
    char pending[4] = {};    // the bytes of a character that the last call had no room for
    std::size_t pending_begin = 0, pending_end = 0;
};

// A Fill over a Utf16Input, for the reader. It waits for more input only where it has nothing
// to hand on yet, so that what is typed is read as soon as it comes.
std::ptrdiff_t fill_from_utf16_input(void* source, char* into, std::size_t room);

// FF FE or FE FF: the first two bytes of UTF-16 text with its byte-order mark.
bool is_utf16_mark(unsigned char first, unsigned char second);
