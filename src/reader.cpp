// reader.cpp: dimension and element reads over the input buffer. A number may arrive split
// across any number of fills; it is only decided once a byte that cannot continue it, or
// the end of input, has been seen.
#include "reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }  // \t \n \v \f \r
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_exponent_mark(char c) { return c == 'e' || c == 'E'; }

// Reads more input after the unread bytes, first moving them to the front. False at end of
// input, and when the unread bytes already fill the buffer.
bool fill_more(Reader& in) {
    if (in.at_end) return false;
    if (in.begin > 0) {
        std::memmove(in.bytes, in.bytes + in.begin, in.end - in.begin);
        in.end -= in.begin;
        in.begin = 0;
    }
    if (in.end == input_capacity) return false;
    std::ptrdiff_t got = in.fill(in.source, in.bytes + in.end, input_capacity - in.end);
    if (got <= 0) {
        in.at_end = true;
        return false;
    }
    in.end += static_cast<std::size_t>(got);
    return true;
}

// The unread byte at offset, or -1 when input ends before it.
int peek(Reader& in, std::size_t offset) {
    while (in.end - in.begin <= offset)
        if (!fill_more(in)) return -1;
    return static_cast<unsigned char>(in.bytes[in.begin + offset]);
}

bool skip_space(Reader& in) {
    for (;;) {
        while (in.begin < in.end && is_space(in.bytes[in.begin])) ++in.begin;
        if (in.begin < in.end) return true;
        if (!fill_more(in)) return false;
    }
}

// Adds a digit to a magnitude that stops growing at limit, so no digit string overflows.
long long add_digit(long long magnitude, char digit, long long limit) {
    return std::min(magnitude * 10 + (digit - '0'), limit);
}

double signed_zero_or_infinity(bool negative, bool overflow) {
    double magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

// Whether a number that std::from_chars found out of range is too large rather than too
// small: its first significant digit stands left of the decimal point once the exponent is
// applied. Out of range means above 1e308 or below 1e-323, so this test cannot be fooled.
bool overflows(std::string_view number) {
    constexpr long long limit = 1LL << 40;
    std::size_t at = is_sign(number[0]) ? 1 : 0;
    long long magnitude = 0;
    bool significant = false;
    for (; at < number.size() && is_digit(number[at]); ++at) {
        significant = significant || number[at] != '0';
        if (significant) ++magnitude;
    }
    if (at < number.size() && number[at] == '.') {
        for (++at; at < number.size() && is_digit(number[at]); ++at) {
            if (!significant && number[at] == '0') --magnitude;
            significant = significant || number[at] != '0';
        }
    }
    long long exponent = 0;
    bool negative_exponent = false;
    if (at < number.size() && is_exponent_mark(number[at])) {
        ++at;
        negative_exponent = number[at] == '-';
        if (is_sign(number[at])) ++at;
        for (; at < number.size(); ++at) exponent = add_digit(exponent, number[at], limit);
    }
    return magnitude + (negative_exponent ? -exponent : exponent) > 0;
}

// Converts a complete number in decimal notation whose first byte after the sign is a digit
// or the decimal point; std::from_chars takes no '+'.
double convert(std::string_view number) {
    const char* first = number.data() + (number[0] == '+' ? 1 : 0);
    double value = 0;
    auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range)
        return signed_zero_or_infinity(number[0] == '-', overflows(number));
    return value;
}

// A number longer than the whole buffer, taken as it streams past. The first significant
// digits are kept, enough to round correctly; of the others it matters only how many there
// are and whether any is not zero, which a trailing 1 stands for.
double read_long_element(Reader& in) {
    constexpr std::size_t kept_digits = 800;
    constexpr long long exponent_limit = 1LL << 40;
    char digits[kept_digits + 1];
    std::size_t kept = 0;
    bool dropped_nonzero = false;
    bool negative = in.bytes[in.begin] == '-';
    if (is_sign(in.bytes[in.begin])) ++in.begin;

    long long magnitude = 0;  // the value is 0.digits times ten to this power
    bool significant = false, fraction = false;
    for (bool more = true; more;) {
        while (in.begin < in.end) {
            char c = in.bytes[in.begin];
            if (c == '.' && !fraction) {
                fraction = true;
            } else if (!is_digit(c)) {
                more = false;
                break;
            } else if (!significant && c == '0') {
                if (fraction) --magnitude;
            } else {
                significant = true;
                if (kept < kept_digits) digits[kept++] = c;
                else dropped_nonzero = dropped_nonzero || c != '0';
                if (!fraction) magnitude = std::min(magnitude + 1, exponent_limit);
            }
            ++in.begin;
        }
        if (more) more = fill_more(in);
    }

    int mark = peek(in, 0);
    if (mark >= 0 && is_exponent_mark(static_cast<char>(mark))) {
        int after = peek(in, 1);
        std::size_t digits_at = after == '+' || after == '-' ? 2 : 1;
        int first = peek(in, digits_at);
        if (first >= 0 && is_digit(static_cast<char>(first))) {
            in.begin += digits_at;
            long long exponent = 0;
            for (int c; (c = peek(in, 0)) >= 0 && is_digit(static_cast<char>(c)); ++in.begin)
                exponent = add_digit(exponent, static_cast<char>(c), exponent_limit);
            magnitude += after == '-' ? -exponent : exponent;
        }
    }
    if (!significant) return negative ? -0.0 : 0.0;

    // Beyond a hundred thousand either way the value is an infinity or a zero all the same.
    magnitude = std::clamp(magnitude, -100000LL, 100000LL);
    char number[kept_digits + 32] = "0.";
    std::size_t size = 2;
    std::memcpy(number + size, digits, kept);
    size += kept;
    if (dropped_nonzero) number[size++] = '1';
    number[size++] = 'e';
    size += static_cast<std::size_t>(
        std::to_chars(number + size, number + sizeof number, magnitude).ptr - (number + size));
    double value = convert(std::string_view(number, size));
    return negative ? -value : value;
}

}  // namespace

Read read_dimension(Reader& in, int& value) {
    if (!skip_space(in)) return Read::EndOfInput;
    char sign = in.bytes[in.begin];
    std::size_t first_digit = is_sign(sign) ? 1 : 0;
    int first = peek(in, first_digit);
    if (first < 0 || !is_digit(static_cast<char>(first))) return Read::NotANumber;
    in.begin += first_digit;

    // Past 2^32 every magnitude means the same: above 100, or at most 0 with a minus sign.
    constexpr long long limit = 1LL << 32;
    long long magnitude = 0;
    for (;;) {
        while (in.begin < in.end && is_digit(in.bytes[in.begin]))
            magnitude = add_digit(magnitude, in.bytes[in.begin++], limit);
        if (in.begin < in.end || !fill_more(in)) break;
    }
    value = static_cast<int>(std::clamp(sign == '-' ? -magnitude : magnitude,
                                        static_cast<long long>(INT_MIN),
                                        static_cast<long long>(INT_MAX)));
    return Read::Number;
}

Read read_element(Reader& in, double& value) {
    if (!skip_space(in)) return Read::EndOfInput;
    for (;;) {
        const char* text = in.bytes + in.begin;
        const char* limit = in.bytes + in.end;
        const char* body = text + (is_sign(*text) ? 1 : 0);
        if (body < limit && (is_digit(*body) || *body == '.')) {
            // std::from_chars takes the longest number there is. It is the whole number once
            // the byte after it cannot continue it: "1e" and "1e+" may still become "1e5".
            double parsed = 0;
            auto [end, error] = std::from_chars(text + (*text == '+' ? 1 : 0), limit, parsed);
            if (error == std::errc::invalid_argument) {  // a point with no digit after it
                if (in.at_end || body + 1 < limit) return Read::NotANumber;
            } else if (in.at_end ||
                       (end < limit && !(is_exponent_mark(*end) && limit - end < 3))) {
                std::string_view number(text, static_cast<std::size_t>(end - text));
                value = error == std::errc::result_out_of_range ? convert(number) : parsed;
                in.begin += number.size();
                return Read::Number;
            }
        } else if (in.at_end || body < limit) {
            return Read::NotANumber;
        }
        if (!fill_more(in)) {
            if (in.at_end) continue;  // now the end of input decides
            value = read_long_element(in);
            return Read::Number;
        }
    }
}

void skip_line(Reader& in) {
    for (;;) {
        const void* line_end = std::memchr(in.bytes + in.begin, '\n', in.end - in.begin);
        if (line_end != nullptr) {
            in.begin = static_cast<std::size_t>(static_cast<const char*>(line_end) - in.bytes) + 1;
            return;
        }
        in.begin = in.end;
        if (!fill_more(in)) return;
    }
}

std::span<char> spare_room(Reader& in) {
    if (in.begin > 0) {
        std::memmove(in.bytes, in.bytes + in.begin, in.end - in.begin);
        in.end -= in.begin;
        in.begin = 0;
    }
    return {in.bytes + in.end, input_capacity - in.end};
}

void take_in(Reader& in, std::size_t count) { in.end += std::min(count, input_capacity - in.end); }
