// reader.cpp: the reader's streaming path, dimension and element reads over the input buffer.
// A number may arrive split across any number of fills, and may be longer than the buffer: the
// reads take it as it streams past and look ahead only where a byte may or may not belong to
// it. The rows that lie whole in the buffer have a faster way of their own, in whole_rows.cpp.
#include "reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "exact_decimal.h"

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }  // \t \n \v \f \r
// These take a byte, or peek()'s -1 for the end of input.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_sign(int c) { return c == '+' || c == '-'; }

// Moves the unread bytes to the front of the buffer, so that the free space is all after them.
void compact(Reader& in) {
    if (in.begin == 0) return;
    std::memmove(in.bytes, in.bytes + in.begin, in.end - in.begin);
    in.end -= in.begin;
    in.begin = 0;
}

int peek_after_fill(Reader& in, std::size_t offset) {
    while (in.end - in.begin <= offset)
        if (!read_more(in)) return -1;
    return static_cast<unsigned char>(in.bytes[in.begin + offset]);
}

// The unread byte at offset, or -1 when input ends before it.
inline int peek(Reader& in, std::size_t offset) {
    if (in.end - in.begin > offset) return static_cast<unsigned char>(in.bytes[in.begin + offset]);
    return peek_after_fill(in, offset);
}

// Notepad's "UTF-8 with BOM" begins a file with EF BB BF, which is no part of the numbers.
void skip_byte_order_mark(Reader& in) {
    in.past_start = true;
    if (peek(in, 0) == 0xef && peek(in, 1) == 0xbb && peek(in, 2) == 0xbf) in.begin += 3;
}

bool skip_space(Reader& in) {
    if (!in.past_start) skip_byte_order_mark(in);
    for (;;) {
        while (in.begin < in.end && is_space(in.bytes[in.begin])) ++in.begin;
        if (in.begin < in.end) return true;
        if (!read_more(in)) return false;
    }
}

// Adds a digit to a magnitude that stops growing at limit, so no digit string overflows.
long long shift_in_digit(long long value, char digit, long long limit) {
    return std::min(value * 10 + (digit - '0'), limit);
}

// The digits of an element as they stream past. The first ones are kept, enough to round
// correctly; of the others it matters only how many there are and whether one is not zero.
struct Digits {
    static constexpr std::size_t leading_limit = 19;  // as many as always fit in 64 bits
    static constexpr std::size_t kept_limit = 800;
    static constexpr long long magnitude_limit = 1LL << 40;
    std::uint64_t leading = 0;  // the first 19 significant digits as a whole number
    std::size_t count = 0;      // significant digits seen
    bool dropped_nonzero = false;
    long long magnitude = 0;  // the value is 0.DIGITS times ten to this power
    char kept[kept_limit];    // significant digits from the 20th on
};

// Takes the digits that follow in the buffer. True when it stopped at a byte that is not a
// digit, false when it took all the buffered bytes.
bool take_digits(Reader& in, Digits& digits, bool fraction) {
    const char* next = in.bytes + in.begin;
    const char* const end = in.bytes + in.end;
    if (digits.count == 0) {  // leading zeros only move the point
        const char* zeros = next;
        while (next < end && *next == '0') ++next;
        if (fraction) digits.magnitude -= next - zeros;
    }
    const char* const first = next;
    std::size_t count = digits.count;
    std::uint64_t leading = digits.leading;
    for (; next < end && is_digit(*next); ++next, ++count) {
        if (count < Digits::leading_limit) leading = leading * 10 + static_cast<unsigned>(*next - '0');
        else if (count < Digits::kept_limit) digits.kept[count] = *next;
        else digits.dropped_nonzero = digits.dropped_nonzero || *next != '0';
    }
    if (!fraction) digits.magnitude += next - first;
    digits.magnitude =
        std::clamp(digits.magnitude, -Digits::magnitude_limit, Digits::magnitude_limit);
    digits.count = count;
    digits.leading = leading;
    in.begin = static_cast<std::size_t>(next - in.bytes);
    return next < end;
}

// The double nearest to the digits: the exact single operation where it applies; everything
// else goes to std::from_chars, which libstdc++ builds on the Eisel-Lemire method with an
// exact fallback.
double nearest_double(const Digits& digits, long long exponent) {
    if (digits.count == 0) return 0.0;
    // Beyond a hundred thousand either way the value is an infinity or a zero all the same.
    const long long magnitude = std::clamp(digits.magnitude + exponent, -100000LL, 100000LL);
    double value = 0;
    if (digits.count <= Digits::leading_limit &&
        exact_scaled(digits.leading, magnitude - static_cast<long long>(digits.count), value))
        return value;
    char number[Digits::kept_limit + 32];
    number[0] = '0';
    number[1] = '.';
    std::size_t size = 2;
    size += static_cast<std::size_t>(
        std::to_chars(number + size, number + sizeof number, digits.leading).ptr - (number + size));
    const std::size_t kept = std::min(digits.count, Digits::kept_limit);
    if (kept > Digits::leading_limit) {
        std::memcpy(number + size, digits.kept + Digits::leading_limit, kept - Digits::leading_limit);
        size += kept - Digits::leading_limit;
    }
    if (digits.dropped_nonzero) number[size++] = '1';  // stands for all the dropped digits
    number[size++] = 'e';
    size += static_cast<std::size_t>(
        std::to_chars(number + size, number + sizeof number, magnitude).ptr - (number + size));
    auto [end, error] = std::from_chars(number, number + size, value);
    if (error == std::errc::result_out_of_range)
        return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return value;
}

}  // namespace

Read read_dimension(Reader& in, int& value) {
    if (!skip_space(in)) return Read::EndOfInput;
    char sign = in.bytes[in.begin];
    std::size_t first_digit = is_sign(sign) ? 1 : 0;
    if (!is_digit(peek(in, first_digit))) return Read::NotANumber;
    in.begin += first_digit;

    // Nearly always: a few digits, and a byte after them that is no digit, all in the buffer.
    constexpr std::size_t short_digits = 9;  // below 10^9, no clamp needed
    if (in.end - in.begin > short_digits) {
        const char* next = in.bytes + in.begin;
        const char* const last = next + short_digits;
        int whole = 0;
        for (; next < last && is_digit(*next); ++next) whole = whole * 10 + (*next - '0');
        if (!is_digit(*next)) {
            in.begin = static_cast<std::size_t>(next - in.bytes);
            value = sign == '-' ? -whole : whole;
            return Read::Number;
        }
    }
    // Past 2^32 every magnitude means the same: above 100, or at most 0 with a minus sign.
    constexpr long long limit = 1LL << 32;
    long long magnitude = 0;
    for (;;) {
        while (in.begin < in.end && is_digit(in.bytes[in.begin]))
            magnitude = shift_in_digit(magnitude, in.bytes[in.begin++], limit);
        if (in.begin < in.end || !read_more(in)) break;
    }
    value = static_cast<int>(std::clamp(sign == '-' ? -magnitude : magnitude,
                                        static_cast<long long>(INT_MIN),
                                        static_cast<long long>(INT_MAX)));
    return Read::Number;
}

Read read_element(Reader& in, double& value) {
    if (!skip_space(in)) return Read::EndOfInput;
    // A number begins with a digit, or with a point and a digit, after at most one sign.
    const char sign = in.bytes[in.begin];
    const std::size_t body = is_sign(sign) ? 1 : 0;
    const int first = peek(in, body);
    if (!is_digit(first) && !(first == '.' && is_digit(peek(in, body + 1))))
        return Read::NotANumber;
    in.begin += body;

    // Every byte up to the exponent belongs to the number, so it is taken as it comes.
    Digits digits;
    bool fraction = false;
    for (;;) {
        if (take_digits(in, digits, fraction)) {
            if (fraction || in.bytes[in.begin] != '.') break;
            fraction = true;
            ++in.begin;
        } else if (!read_more(in)) {
            break;
        }
    }

    // The exponent only counts with a digit in it: "1e" and "1e+" leave "e" and "e+" unread.
    long long exponent = 0;
    const int mark = peek(in, 0);
    if (mark == 'e' || mark == 'E') {
        const int exponent_sign = peek(in, 1);
        const std::size_t exponent_digits = is_sign(exponent_sign) ? 2 : 1;
        if (is_digit(peek(in, exponent_digits))) {
            in.begin += exponent_digits;
            for (int c; is_digit(c = peek(in, 0)); ++in.begin)
                exponent = shift_in_digit(exponent, static_cast<char>(c), Digits::magnitude_limit);
            if (exponent_sign == '-') exponent = -exponent;
        }
    }
    // An element is a whole token: "2,5", "3x" and "0x10" are no numbers. What follows the
    // number stays unread, and the dialogue drops the rest of the line.
    const int after = peek(in, 0);
    if (after != -1 && !is_space(static_cast<char>(after))) return Read::NotANumber;
    const double magnitude = nearest_double(digits, exponent);
    value = sign == '-' ? -magnitude : magnitude;
    return Read::Number;
}

void skip_line(Reader& in) {
    in.past_start = true;  // a mark in a dropped line is dropped with it
    for (;;) {
        const void* line_end = std::memchr(in.bytes + in.begin, '\n', in.end - in.begin);
        if (line_end != nullptr) {
            in.begin = static_cast<std::size_t>(static_cast<const char*>(line_end) - in.bytes) + 1;
            return;
        }
        in.begin = in.end;
        if (!read_more(in)) return;
    }
}

bool read_more(Reader& in) {
    if (in.at_end) return false;
    in.window_at = no_window;  // the bytes move or grow
    compact(in);
    if (in.end == input_capacity) return false;
    std::ptrdiff_t got = in.fill(in.source, in.bytes + in.end, input_capacity - in.end);
    if (got <= 0) {
        in.at_end = true;
        return false;
    }
    in.end += static_cast<std::size_t>(got);
    return true;
}
