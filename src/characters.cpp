// characters.cpp: the one decoder of the dialogue's encoding.
#include "characters.h"

#include <cwchar>

Decoded decode_character(std::string_view bytes, bool more_may_come) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) {  // ASCII is itself in every encoding the dialogue has
        const int width = first >= 0x20 && first < 0x7f ? 1 : -1;
        return {1, static_cast<wchar_t>(first), true, width};
    }
    std::mbstate_t state{};
    wchar_t code = 0;
    const std::size_t size = std::mbrtowc(&code, bytes.data(), bytes.size(), &state);
    if (size == static_cast<std::size_t>(-2) && more_may_come) return {0, 0, false, -1};
    if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2) || size == 0)
        return {1, 0, false, -1};
    return {size, code, true, wcwidth(code)};
}
