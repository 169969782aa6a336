// window_classes.h: what each byte of a window of 64 bytes of input is, white space, a digit or
// a point, one bit a byte in a mask of each: with SSE2 sixteen bytes at a time, elsewhere eight
// in an ordinary register. The whole rows' fast path (whole_rows.cpp) finds its tokens in them.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr std::size_t window = 64;    // the bytes classified at once, one bit each in a mask
constexpr std::size_t word_size = 8;  // the bytes of one ordinary register

constexpr std::uint64_t each_byte(std::uint64_t byte) {
    return byte * 0x0101010101010101;
}

// Eight bytes from at, the first in the lowest byte of the word on every processor.
inline std::uint64_t load_word(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// What each of 64 bytes is, bit i for byte i: white space (' ', or \t to \r), a digit, or
// a point.
struct Classes {
    std::uint64_t space, digit, point;
};

#if defined(__SSE2__)
// A byte is in a range of bytes when it less the first of them is at most the range's size
// less one, taken as unsigned.
inline Classes classify(const char* at) {
    Classes classes{0, 0, 0};
    for (std::size_t part = 0; part < window; part += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + part));
        auto in_range = [&bytes](char first, char size) {
            const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(first));
            return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(size - 1))),
                                  offset);
        };
        auto bits = [part](__m128i flags) {
            return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(flags))} << part;
        };
        classes.space |=
            bits(_mm_or_si128(in_range('\t', 5), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
        classes.digit |= bits(in_range('0', 10));
        classes.point |= bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
    }
    return classes;
}
#else
// The same eight bytes at a time in ordinary registers. Each test adds a constant to the low
// seven bits of a byte, which stays below 256, so no byte carries into the next: adding
// 0x80 - x sets the high bit from x up. The multiplication gathers the eight high bits into
// the top byte, each from a term of its own, so that no two terms meet.
inline Classes classify(const char* at) {
    constexpr std::uint64_t high = each_byte(0x80), low = each_byte(0x7f);
    auto from = [](std::uint64_t seven_bits, std::uint64_t x) {
        return (seven_bits + each_byte(0x80 - x)) & high;
    };
    auto equal = [](std::uint64_t word, std::uint64_t x) {
        const std::uint64_t difference = word ^ each_byte(x);
        return ~(((difference & low) + low) | difference) & high;
    };
    auto bits = [](std::uint64_t flags) { return (flags >> 7) * 0x0102040810204080 >> 56; };
    Classes classes{0, 0, 0};
    for (std::size_t part = 0; part < window; part += word_size) {
        const std::uint64_t word = load_word(at + part);
        const std::uint64_t seven_bits = word & low, ascii = ~word & high;
        const std::uint64_t control = from(seven_bits, '\t') & ~from(seven_bits, '\r' + 1) & ascii;
        classes.space |= bits(control | equal(word, ' ')) << part;
        classes.digit |= bits(from(seven_bits, '0') & ~from(seven_bits, '9' + 1) & ascii) << part;
        classes.point |= bits(equal(word, '.')) << part;
    }
    return classes;
}
#endif
