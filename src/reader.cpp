// reader.cpp: dimension and element reads over the input buffer. A number may arrive split
// across any number of fills, and may be longer than the buffer: the reads take it as it
// streams past and look ahead only where a byte may or may not belong to it.
#include "reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The powers of ten that are exact doubles: 5^22 < 2^53.
constexpr double decimal_powers_of_ten[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// whole · 10^scale rounded to the nearest double, when one operation does it exactly: a
// whole number up to 2^53 and a power of ten up to 10^22 are both exact doubles, and one
// IEEE multiplication or division rounds the exact result correctly. False otherwise.
bool exact_scaled(std::uint64_t whole, long long scale, double& value) {
    if (whole > std::uint64_t{1} << 53 || scale < -22 || scale > 22) return false;
    const auto exact = static_cast<double>(whole);
    value =
        scale >= 0 ? exact * decimal_powers_of_ten[scale] : exact / decimal_powers_of_ten[-scale];
    return true;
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

// The fast path: the elements of a row that lie whole in the buffer. A window of 64 bytes
// at a time is classified at once into masks of its white space, digits and points, so that
// where each token begins and ends comes from bit operations on the masks, and no element
// waits for the bytes of the one before it. Each token is then converted on its own: a sign,
// digits and at most one point, exactly, eight digits at a time. Every other token (an
// exponent, a comma, more digits than the exact operation takes) and every token whose end
// it cannot see is left to the streaming path, which reads it from its first byte.

constexpr std::size_t window = 64;
constexpr std::size_t word_size = 8;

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

// The number that the first count (1 to 8) bytes of the word spell, all digits. The shift
// puts them in the high bytes behind leading zeros, the first digit in the lowest byte. Then
// each product joins neighbours, the earlier one the higher: by 10 · 2^8 + 1, each byte with
// ten times the one before it; by 100 · 2^16 + 1, pairs; by 10^4 · 2^32 + 1, quadruples. Each
// sum is below 100, 10^4 and 10^8 in its lane, so nothing carries into the next, and the
// shift and the mask keep the lanes that hold a whole sum; what overflows the word is the
// top lane's, which is never kept.
inline std::uint64_t digits_value(std::uint64_t word, int count) {
    std::uint64_t lanes = (word ^ each_byte('0')) << (8 * (8 - count));
    lanes = (lanes * (10 * 0x100 + 1) >> 8) & 0x00ff00ff00ff00ff;
    lanes = (lanes * (100 * 0x10000 + 1) >> 16) & 0x0000ffff0000ffff;
    return lanes * (10000 * 0x100000000 + 1) >> 32;
}

constexpr int whole_digits_limit = 19;  // 10^19 - 1 fits in 64 bits

constexpr std::uint64_t whole_powers_of_ten[] = {
    1,
    10,
    100,
    1000,
    10000,
    100000,
    1000000,
    10000000,
    100000000,
    1000000000,
    10000000000,
    100000000000,
    1000000000000,
    10000000000000,
    100000000000000,
    1000000000000000,
    10000000000000000,
    100000000000000000,
    1000000000000000000,
    10000000000000000000u,
};

// The number that count (0 to 19) digits from at spell; the eight bytes after each of them
// must be readable.
inline std::uint64_t digits_number(const char* at, int count) {
    std::uint64_t whole = 0;
    for (; count > 8; count -= 8, at += 8)
        whole = whole * 100000000 + digits_value(load_word(at), 8);
    if (count == 0) return whole;
    return whole * whole_powers_of_ten[count] + digits_value(load_word(at), count);
}

// Where a token's parts lie in the window: the first byte after its sign, the point (or the
// token's end when it has none), and how many digits it has. False when the token is not
// digits with at most one point after a sign. '+' and '-' differ only in the bit of 2, and
// half the elements may be negative: the sign takes no branch that could be mispredicted.
struct TokenParts {
    int body, point, digits;
};

[[gnu::always_inline]] inline bool token_parts(const char* at, std::uint64_t not_digit,
                                               std::uint64_t not_point, int first, int last,
                                               TokenParts& parts) {
    const auto lead = static_cast<unsigned char>(at[first]);
    parts.body = first + static_cast<int>(((lead - unsigned{'+'}) & ~2u) == 0);
    const std::uint64_t body_bits = (std::uint64_t{1} << last) - (std::uint64_t{1} << parts.body);
    const std::uint64_t others = body_bits & not_digit;
    if ((others & (not_point | (others - 1))) != 0) return false;  // not one point at most
    // The point, or the token's end when it has none (last is below 64): no branch either.
    parts.point = std::countr_zero(others | std::uint64_t{1} << last);
    parts.digits = last - parts.body - static_cast<int>(others != 0);
    return true;
}

// The element with its sign, from the magnitude, which is never negative.
inline double with_sign(const char* at, int first, double magnitude) {
    const std::uint64_t sign_bit = std::uint64_t{at[first] == '-'} << 63;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | sign_bit);
}

// The element that bytes first to last of the window at at spell, when it is a sign, 1 to 8
// digits and at most one point: nearly every element. False for every other token, which
// convert_token takes.
[[gnu::always_inline]] inline bool convert_short_token(const char* at, std::uint64_t not_digit,
                                                       std::uint64_t not_point, int first,
                                                       int last, double& value) {
    TokenParts parts;
    if (!token_parts(at, not_digit, not_point, first, last, parts)) return false;
    if (static_cast<unsigned>(parts.digits - 1) >= 8) return false;
    const int whole_part_digits = parts.point - parts.body;
    const int fraction_digits = parts.digits - whole_part_digits;
    // The point taken out: the digits after it come from the bytes one further on. The whole
    // part's mask is shifted in two halves, as a shift of 64 is none.
    const std::uint64_t before_point = load_word(at + parts.body),
                        after_point = load_word(at + parts.body + 1);
    const auto half_whole_part = static_cast<unsigned>(4 * whole_part_digits);
    const std::uint64_t whole_part = ~(~std::uint64_t{0} << half_whole_part << half_whole_part);
    const std::uint64_t whole =
        digits_value((before_point & whole_part) | (after_point & ~whole_part), parts.digits);
    // Below 10^8 and at most 10^8: both exact, so the one division rounds correctly.
    const double magnitude = static_cast<double>(static_cast<std::int64_t>(whole)) /
                             decimal_powers_of_ten[fraction_digits];
    value = with_sign(at, first, magnitude);
    return true;
}

// The element that bytes first to last of the window at at spell, when it is a sign and 9 to
// 19 digits with at most one point, that the single exact operation converts. False for
// every other token, which the streaming path reads.
[[gnu::noinline]] bool convert_token(const char* at, const Classes& classes, int first, int last,
                                     double& value) {
    TokenParts parts;
    if (!token_parts(at, ~classes.digit, ~classes.point, first, last, parts)) return false;
    if (parts.digits == 0 || parts.digits > whole_digits_limit) return false;
    const int whole_part_digits = parts.point - parts.body;
    const int fraction_digits = parts.digits - whole_part_digits;
    const std::uint64_t whole =
        digits_number(at + parts.body, whole_part_digits) * whole_powers_of_ten[fraction_digits] +
        digits_number(at + parts.point + 1, fraction_digits);
    double magnitude = 0;
    if (!exact_scaled(whole, -fraction_digits, magnitude)) return false;
    value = with_sign(at, first, magnitude);
    return true;
}

// Classifies the window that begins at the first unread byte, and keeps it in the reader.
void keep_window(Reader& in) {
    const Classes classes = classify(in.bytes + in.begin);
    in.window_at = in.begin;
    in.window_classes = {classes.space, classes.digit, classes.point};
}

// Reads elements into values from values[taken] on, while they lie whole in the buffer, row
// after row of count elements each, the next one stride values on, until rows rows are
// complete; returns how many are, and leaves in taken how many elements of the row after
// them it has read, and in row_end where that row begins. The loads of a window and of a
// token's last digits reach up to window + word_size bytes past its start, all inside the
// buffer's own bytes; the bytes after the unread ones are masked off, as they belong to no
// input. The classes of the last window are kept in the reader until the bytes move, so that
// a row of a few elements does not classify the same bytes again for the next row.
[[gnu::always_inline]] inline int elements_in_buffer(Reader& in, double* values, int& taken,
                                                     int count, std::size_t stride, int rows,
                                                     std::size_t& row_end) {
    int complete = 0;
    row_end = in.begin;
    const char* const end = in.bytes + in.end;
    const char* const last_window = in.bytes + input_capacity - window - word_size;
    const char* at = in.bytes + in.begin;  // the window's first byte
    int next = 0;                          // the first byte of the window not yet read
    if (in.window_at <= in.begin && in.begin < in.window_at + window) {
        at = in.bytes + in.window_at;
        next = static_cast<int>(in.begin - in.window_at);
    } else if (at > last_window || at >= end) {
        return complete;
    } else {
        keep_window(in);
    }
    for (;;) {
        const auto size = static_cast<std::size_t>(end - at);
        const std::uint64_t valid =
            size >= window ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
        const Classes classes{in.window_classes[0], in.window_classes[1], in.window_classes[2]};
        const std::uint64_t spaces = classes.space & valid;
        const std::uint64_t not_digit = ~classes.digit, not_point = ~classes.point;
        // The bytes of tokens from next on, and where each of them begins and ends: a token
        // byte after white space (or at next) begins one, white space after a token byte ends
        // one. The k-th end belongs to the k-th beginning, so that the tokens follow from two
        // masks, each losing its lowest bit a token, and no token waits for the scan of the
        // one before it.
        const std::uint64_t ahead = ~spaces & valid & (~std::uint64_t{0} << next);
        std::uint64_t starts = ahead & ~(ahead << 1), ends = spaces & (ahead << 1);
        // A token that goes on past the window has no end in it: it is the last one, and a new
        // window begins at it. Else the window is read to its end.
        const int limit = static_cast<int>(std::min(size, window));
        next = limit;
        if ((ahead >> (limit - 1) & 1) != 0) {
            next = 63 - std::countl_zero(starts);
            starts ^= std::uint64_t{1} << next;
        }
        while (starts != 0) {
            // Each beginning now has its end: the top bit only tells the compiler so.
            const int first = std::countr_zero(starts);
            const int last = std::countr_zero(ends | std::uint64_t{1} << 63);
            starts &= starts - 1;
            ends &= ends - 1;
            if (!convert_short_token(at, not_digit, not_point, first, last, values[taken]) &&
                !convert_token(at, classes, first, last, values[taken])) {
                in.begin = static_cast<std::size_t>(at + first - in.bytes);
                return complete;
            }
            if (++taken == count) {
                in.begin = static_cast<std::size_t>(at + last - in.bytes);
                row_end = in.begin;
                if (++complete == rows) return complete;
                values += stride;
                taken = 0;
            }
        }
        // A token as long as the window, or cut off by the buffer's end, is the streaming
        // path's, and so is a window that would reach past the buffer.
        at += next;
        in.begin = static_cast<std::size_t>(at - in.bytes);
        if (next == 0 || at > last_window || at >= end) return complete;
        keep_window(in);
        next = 0;
    }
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

Read read_elements(Reader& in, double* values, int count) {
    int taken = 0;
    while (taken < count) {
        std::size_t row_end;  // where the row began: not needed here, as it goes on
        if (in.past_start && elements_in_buffer(in, values, taken, count, 0, 1, row_end) == 1)
            break;
        const Read read = read_element(in, values[taken]);
        if (read != Read::Number) return read;
        ++taken;
    }
    return Read::Number;
}

int rows_in_buffer(Reader& in, double* row, std::size_t stride, int rows, int count) {
    if (rows <= 0) return 0;
    if (count <= 0) return rows;
    if (!in.past_start) return 0;
    int taken = 0;
    std::size_t row_end;
    const int complete = elements_in_buffer(in, row, taken, count, stride, rows, row_end);
    in.begin = row_end;  // the row it stopped in is read again from its first element
    return complete;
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
