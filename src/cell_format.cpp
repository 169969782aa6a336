// cell_format.cpp: the table's cells, "%6.2f" with no separator, written straight into the
// output buffer without printf: the common cells by whole words of digits, the others through
// std::to_chars; and at a terminal the marks of every other cell of a row.
#include "output.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t cell_width = 6;

// Right-aligns digits in the cell's field of six, as "%6" does.
std::size_t align_in_field(char* into, const char* digits, std::size_t size) {
    std::size_t pad = size < cell_width ? cell_width - size : 0;
    std::memset(into, ' ', pad);
    std::memcpy(into + pad, digits, size);
    return pad + size;
}

// The eight decimal digits of a number below 10^8, leading zeros and all, one a byte with the
// first in the lowest byte, without a division: it is split into halves of four digits in
// the two 32-bit lanes of one word, each half into pairs in 16-bit lanes, each pair into
// digits in bytes. A division by 10^4 of a number below 10^8 is the product with 109951163
// (2^40 / 10^4, rounded up) shifted by 40, by 100 of one below 10^4 the product with 5243
// shifted by 19, and by 10 of one below 100 the product with 103 shifted by 10: each is
// exact in its range (the first was checked for every number), no product outgrows its
// lane, and the mask drops what a shift brings over from the lane above.
std::uint64_t eight_digits(std::uint64_t whole) {
    const std::uint64_t high_half = whole * 109951163 >> 40;
    const std::uint64_t quads = high_half | (whole - high_half * 10000) << 32;
    const std::uint64_t hundreds = (quads * 5243 >> 19) & 0x0000007f0000007f;
    const std::uint64_t pairs = hundreds | (quads - hundreds * 100) << 16;
    const std::uint64_t tens = (pairs * 103 >> 10) & 0x000f000f000f000f;
    return tens | (pairs - tens * 10) << 8;
}

// Stores the eight bytes of word at at, its lowest byte first, on every processor. Every word
// of a cell begins within the cell, so that the last reaches at most seven bytes past its end:
// the output buffer's slack holds them.
static_assert(sizeof(std::uint64_t) - 1 <= output_slack);
void store_word(char* at, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(at, &word, sizeof word);
}

constexpr std::uint64_t ascii_zeros = 0x3030303030303030;

// The two digits of each number below 100 as one 16-bit word, the first in its low byte.
constexpr std::array<std::uint16_t, 100> digit_pairs = [] {
    std::array<std::uint16_t, 100> pairs{};
    for (unsigned number = 0; number < 100; ++number)
        pairs[number] =
            static_cast<std::uint16_t>((0x30 + number / 10) | (0x30 + number % 10) << 8);
    return pairs;
}();

// Writes the cell of cents below 10^10 with its sign, and returns its size: nearly every
// cell. The whole part is cents / 100, below 10^8, and its eight digits lose their leading
// zeros but the units digit; the point and the two digits of the rest follow. The words begin
// at the field, at its first digit and at its point.
[[gnu::always_inline]] inline std::size_t put_small_cents(char* into, std::uint64_t cents,
                                                          bool negative) {
    const std::uint64_t whole = cents / 100;
    const std::uint64_t hundredths = cents - whole * 100;
    const std::uint64_t digits = eight_digits(whole);
    const auto zeros =
        static_cast<std::size_t>(std::countr_zero(digits | std::uint64_t{1} << 56)) / 8;
    const std::uint64_t rest = '.' | std::uint64_t{digit_pairs[hundredths]} << 8;  // ".dd"
    const auto sign = static_cast<std::size_t>(negative);
    const std::size_t size = sign + (8 - zeros) + 3;
    const std::size_t pad = size < cell_width ? cell_width - size : 0;
    store_word(into, 0x2020202020202020);  // the field's spaces
    into[pad] = '-';
    store_word(into + pad + sign, (digits | ascii_zeros) >> 8 * zeros);
    store_word(into + pad + sign + 8 - zeros, rest);
    return pad + size;
}

// Writes the cell of cents (below 10^16) with its sign, and returns its size. The words begin
// at the cell, at the digits after the high ones, and at its last digit.
std::size_t put_cents(char* into, std::uint64_t cents, bool negative) {
    if (cents < 10000000000) return put_small_cents(into, cents, negative);
    // Above, the digits of the rest go in front of the low eight, without their leading zeros,
    // and the cell is wider than its field: "dddddd.d" and "d" after them.
    const std::uint64_t high = cents / 100000000, low = eight_digits(cents % 100000000);
    const auto sign = static_cast<std::size_t>(negative);
    const std::uint64_t first_word = (low & 0x0000ffffffffffff) | std::uint64_t{0x2e} << 48 |
                                     (low >> 48 & 0xff) << 56 | (ascii_zeros & 0xff00ffffffffffff);
    const std::uint64_t second_word = low >> 56 | 0x30;
    const std::uint64_t high_digits = eight_digits(high);
    const auto zeros = static_cast<std::size_t>(std::countr_zero(high_digits)) / 8;
    into[0] = '-';
    store_word(into + sign, (high_digits | ascii_zeros) >> 8 * zeros);
    char* const rest = into + sign + 8 - zeros;
    store_word(rest, first_word);
    store_word(rest + 8, second_word);
    return static_cast<std::size_t>(rest + 9 - into);
}

// Apart, so that the common cells need none of its stack.
[[gnu::noinline]] std::size_t put_long_cell(char* into, double value) {
    char digits[widest_cell];
    auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
    return align_in_field(into, digits, static_cast<std::size_t>(end.ptr - digits));
}

// A double's sign, biased exponent and fraction bits.
struct Parts {
    bool negative;
    int biased_exponent;
    std::uint64_t fraction;
};

Parts parts_of(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return {bits >> 63 != 0, static_cast<int>((bits >> 52) & 0x7ff),
            bits & ((std::uint64_t{1} << 52) - 1)};
}

// To the nearest cent, a tie to the even one, without a branch: which way a cell rounds is as
// good as random. Adding half less one rounds every rest above half up, and the low bit of
// the cents below adds the one that a tie needs when they are odd. For scaled below 2^60 and
// shift from 1 to 63 the sum stays below 2^61 + 2^62.
std::uint64_t nearest_cents(std::uint64_t scaled, int shift) {
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return (scaled + (half - 1) + ((scaled >> shift) & 1)) >> shift;
}

// Below 2^53 a double is m / 2^shift for whole numbers m < 2^53 and shift >= 0, so m·100
// fits in 64 bits and the cents are found exactly, with a tie going to the even cent as
// printf rounds it. From 10^14 on, and for infinities, std::to_chars writes the cell, which
// with a precision also rounds as printf does in the "C" locale. A NaN is "-nan" whatever its
// sign bit, as x86 makes its default NaN and glibc prints it: other processors give the
// default NaN the other sign, and the cells must read the same on every one. These are the
// cells outside the common range, apart, so that the common ones take no call.
[[gnu::noinline]] std::size_t put_other_cell(char* into, double value) {
    const auto [negative, biased_exponent, fraction] = parts_of(value);
    if (biased_exponent == 0x7ff && fraction != 0) return align_in_field(into, "-nan", 4);
    if (biased_exponent < 1023 + 53) {
        const std::uint64_t m = biased_exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
        const int shift = biased_exponent == 0 ? 1074 : 1075 - biased_exponent;
        const std::uint64_t scaled = m * 100;  // below 2^60
        std::uint64_t cents = 0;               // a shift of 64 or more leaves less than half a cent
        if (shift == 0)
            cents = scaled;
        else if (shift < 64)
            cents = nearest_cents(scaled, shift);
        if (cents < 10000000000000000) return put_cents(into, cents, negative);
    }
    return put_long_cell(into, value);
}

// From 2^-10 to below 2^26, nearly every cell: m has its top bit, shift is 27 to 62, and
// below 2^26 the cents stay below 10^10.
[[gnu::always_inline]] inline std::size_t put_any_cell(char* into, double value) {
    const auto [negative, biased_exponent, fraction] = parts_of(value);
    constexpr int least_common = 1023 - 10, common_exponents = 36;
    if (static_cast<unsigned>(biased_exponent - least_common) >= common_exponents) [[unlikely]]
        return put_other_cell(into, value);
    const std::uint64_t scaled = (fraction | std::uint64_t{1} << 52) * 100;
    return put_small_cents(into, nearest_cents(scaled, 1075 - biased_exponent), negative);
}

// Reverse video swaps the terminal's own two colours, so a marked cell reads on a dark
// background as on a light one, and shows the whole field of six, its spaces too.
constexpr std::string_view mark_start = "\033[7m", mark_end = "\033[m";

// A row with its marks, in a loop of its own, so that the plain loop pays nothing for them. A
// flush comes only between cells, where no mark is open.
[[gnu::noinline]] void put_marked_cells(Output& out, const double* values, int count) {
    constexpr std::size_t marked_room = mark_start.size() + widest_cell + mark_end.size();
    std::size_t used = out.used;
    for (int j = 0; j < count; ++j) {
        if (output_capacity - used < marked_room) {
            out.used = used;
            flush_output(out);
            used = 0;
        }
        if (j % 2 == 0) {
            used += put_any_cell(out.bytes + used, values[j]);
            continue;
        }
        char* const cell = out.bytes + used + mark_start.size();
        std::memcpy(cell - mark_start.size(), mark_start.data(), mark_start.size());
        const std::size_t size = put_any_cell(cell, values[j]);
        std::memcpy(cell + size, mark_end.data(), mark_end.size());
        used += mark_start.size() + size + mark_end.size();
    }
    out.used = used;
    out.line_open = true;
}

}  // namespace

std::size_t format_cell(char* into, double value) {
    return put_any_cell(into, value);
}

// The cells in one loop here, where the cell format is seen whole; the buffer still leaves
// only when full.
void put_cells(Output& out, const double* values, int count) {
    if (count <= 0) return;
    if (out.marked_cells) [[unlikely]] return put_marked_cells(out, values, count);
    std::size_t used = out.used;
    for (int j = 0; j < count; ++j) {
        if (output_capacity - used < widest_cell) {
            out.used = used;
            flush_output(out);
            used = 0;
        }
        used += put_any_cell(out.bytes + used, values[j]);
    }
    out.used = used;
    out.line_open = true;
}
