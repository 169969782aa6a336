// convert.h: text in one encoding made into another by iconv, for the tests that write their
// expectations as readable UTF-8. Header only, so that the unit tests, which do not link the
// end-to-end tests' run.cpp, convert the same way.
#pragma once
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text from the encoding from in the encoding to (iconv's names: "GBK", "UTF-8"), or
// nothing when iconv has no such conversion or the text holds a byte sequence that it cannot
// convert, or ends inside one.
inline std::optional<std::string> converted(std::string_view text, const char* to,
                                            const char* from) {
    iconv_t conversion = iconv_open(to, from);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's own error value
    if (conversion == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string result(text.size() + 16, '\0');
    char* in = const_cast<char*>(text.data());  // iconv's signature; it only reads the input
    std::size_t in_left = text.size();
    std::size_t written = 0;
    bool whole = true;
    // The result may be longer than the text: a GBK character of two bytes is three in UTF-8.
    // When the room runs out, it grows and the conversion goes on where it stopped.
    for (;;) {
        char* out = result.data() + written;
        std::size_t out_left = result.size() - written;
        const std::size_t done = iconv(conversion, &in, &in_left, &out, &out_left);
        written = result.size() - out_left;
        if (done != static_cast<std::size_t>(-1)) break;
        if (errno != E2BIG) {
            whole = false;
            break;
        }
        result.resize(result.size() * 2);
    }
    iconv_close(conversion);
    if (!whole) return std::nullopt;
    result.resize(written);
    return result;
}
