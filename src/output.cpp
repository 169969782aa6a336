// output.cpp: the output buffer and the cell format.
#include "output.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

// Makes room for size bytes, flushing what is buffered if they would not fit.
char* reserve(Output& out, std::size_t size) {
    if (output_capacity - out.used < size) flush_output(out);
    return out.bytes + out.used;
}

constexpr std::size_t cell_width = 6;

// Right-aligns digits in the cell's field of six, as "%6" does.
std::size_t align_in_field(char* into, const char* digits, std::size_t size) {
    std::size_t pad = size < cell_width ? cell_width - size : 0;
    std::memset(into, ' ', pad);
    std::memcpy(into + pad, digits, size);
    return pad + size;
}

}  // namespace

// A text longer than the buffer (an argument named in a complaint) leaves in pieces.
void put_bytes(Output& out, std::string_view bytes) {
    if (bytes.empty()) return;
    out.line_open = bytes.back() != '\n';
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), output_capacity);
        std::memcpy(reserve(out, size), bytes.data(), size);
        out.used += size;
        bytes.remove_prefix(size);
    }
}

void put_text(Output& out, const Text& text) {
    put_bytes(out, out.encoding == Encoding::Utf8 ? text.utf8 : text.gbk);
}

void put_newline(Output& out) { put_bytes(out, "\n"); }

void put_row_label(Output& out, int row) {
    put_text(out, row_label_head);
    char digits[16];
    auto* written = std::to_chars(digits, digits + sizeof digits, row).ptr;
    put_bytes(out, std::string_view(digits, static_cast<std::size_t>(written - digits)));
    put_text(out, row_label_tail);
}

// Below 2^53 a double is m / 2^shift for whole numbers m < 2^53 and shift >= 0, so m·100
// fits in 64 bits and the cents are found exactly, with a tie going to the even cent as
// printf rounds it. Larger values and infinities go to std::to_chars, which with a precision
// also rounds as printf does in the "C" locale. A NaN is "-nan" whatever its sign bit, as
// x86 makes its default NaN and glibc prints it: other processors give the default NaN the
// other sign, and the cells must read the same on every one.
std::size_t format_cell(char* into, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = bits >> 63 != 0;
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    char digits[cell_room];
    if (biased_exponent == 0x7ff && fraction != 0) return align_in_field(into, "-nan", 4);
    if (biased_exponent >= 1023 + 53) {
        auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
        return align_in_field(into, digits, static_cast<std::size_t>(end.ptr - digits));
    }
    const std::uint64_t m = biased_exponent == 0 ? fraction : fraction | std::uint64_t{1} << 52;
    const int shift = biased_exponent == 0 ? 1074 : 1075 - biased_exponent;
    const std::uint64_t scaled = m * 100;  // below 2^60
    std::uint64_t cents = 0;               // a shift of 64 or more leaves less than half a cent
    if (shift == 0) {
        cents = scaled;
    } else if (shift < 64) {
        cents = scaled >> shift;
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (cents & 1) != 0)) ++cents;
    }
    // The digits are written from the right: two decimals, the point, the whole part.
    char* end = digits + sizeof digits;
    char* first = end;
    *--first = static_cast<char>('0' + cents % 10);
    *--first = static_cast<char>('0' + cents / 10 % 10);
    *--first = '.';
    std::uint64_t whole = cents / 100;
    do *--first = static_cast<char>('0' + whole % 10); while ((whole /= 10) != 0);
    if (negative) *--first = '-';
    return align_in_field(into, first, static_cast<std::size_t>(end - first));
}

void put_cell(Output& out, double value) {
    out.used += format_cell(reserve(out, cell_room), value);
    out.line_open = true;
}

void end_line(Output& out) {
    if (out.line_open) put_newline(out);
}

void flush_output(Output& out) {
    if (out.used == 0) return;
    out.drain(out.sink, out.bytes, out.used);
    out.used = 0;
}
