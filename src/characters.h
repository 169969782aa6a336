// characters.h: the characters of the dialogue's encoding as a terminal shows them. One decoder
// serves the grammar of typed bytes, the line editor and the measure of its prompt; it decodes by
// the locale that console_init chose for the keys (decode_keys_as), which is the thread's own.
#pragma once
#include <cstddef>
#include <string_view>

struct Decoded {
    std::size_t size;  // bytes of the character; 0 while it is incomplete and more may come
    wchar_t code;      // the character, where valid
    bool valid;        // false: the first byte begins no character, and size is 1
    int width;         // columns: 0 (a combining mark), 1 or 2; -1 where it has none (a control,
                       // a code point with no character, one the locale gives no width)
};

// The character at the head of bytes (not empty). An incomplete one is size 0 where more may
// come, and otherwise a byte of no character.
Decoded decode_character(std::string_view bytes, bool more_may_come = false);
