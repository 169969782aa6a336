// whole_rows.cpp: the reader's fast path, the elements of rows that lie whole in the buffer.
// A window of 64 bytes at a time is classified at once into masks of its white space, digits
// and points, so that where each token begins and ends comes from bit operations on the masks,
// and no element waits for the bytes of the one before it. Each token is then converted on its
// own: a sign, digits and at most one point, exactly, eight digits at a time. Every other token
// (an exponent, a comma, more digits than the exact operation takes) and every token whose end
// it cannot see is left to the streaming path in reader.cpp, which reads it from its first byte.
#include "reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "exact_decimal.h"
#include "window_classes.h"

namespace {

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

// The elements that lie whole in the buffer are the fast path's; the first that it leaves is
// the streaming read's, and the fast path goes on after it.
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

