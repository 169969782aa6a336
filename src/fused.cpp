// fused.cpp: the exact product of two doubles has at most 106 bits, so a*b and c are added
// exactly in 128-bit integers, with the bits that fall off the smaller one kept as a sticky
// bit, and the sum is rounded once.
#include "fused.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

using std::uint64_t;

struct Wide {  // an unsigned 128-bit number
    uint64_t high, low;
};

bool operator==(Wide x, Wide y) { return x.high == y.high && x.low == y.low; }
bool operator<(Wide x, Wide y) { return x.high < y.high || (x.high == y.high && x.low < y.low); }

Wide add(Wide x, Wide y) {
    uint64_t low = x.low + y.low;
    return {x.high + y.high + (low < x.low ? 1 : 0), low};
}

Wide subtract(Wide x, Wide y) {  // x >= y
    return {x.high - y.high - (x.low < y.low ? 1 : 0), x.low - y.low};
}

Wide multiply(uint64_t x, uint64_t y) {
    const uint64_t x0 = x & 0xffffffff, x1 = x >> 32, y0 = y & 0xffffffff, y1 = y >> 32;
    const uint64_t p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xffffffff)};
}

Wide shift_left(Wide x, int n) {  // 0 <= n < 128
    if (n == 0) return x;
    if (n >= 64) return {x.low << (n - 64), 0};
    return {(x.high << n) | (x.low >> (64 - n)), x.low << n};
}

Wide shift_right(Wide x, int n) {  // n >= 0; nothing is left from 128 on
    if (n == 0) return x;
    if (n >= 128) return {0, 0};
    if (n >= 64) return {0, x.high >> (n - 64)};
    return {x.high >> n, (x.low >> n) | (x.high << (64 - n))};
}

constexpr Wide zero{0, 0};

// Whether any of the bits below bit n is set.
bool any_below(Wide x, int n) {
    if (n <= 0) return false;
    if (n >= 128) return !(x == zero);
    return !(shift_left(x, 128 - n) == zero);
}

bool bit(Wide x, int n) { return n >= 0 && n < 128 && (shift_right(x, n).low & 1) != 0; }

// Shifts right and records in the lowest bit whether anything that fell off was not zero.
Wide shift_right_sticky(Wide x, int n) {
    Wide kept = shift_right(x, n);
    if (any_below(x, n < 128 ? n : 128)) kept.low |= 1;
    return kept;
}

int top_bit(Wide x) {  // x != 0
    return x.high != 0 ? 127 - std::countl_zero(x.high) : 63 - std::countl_zero(x.low);
}

struct Parts {  // a finite nonzero double: sign, and the whole number mantissa times 2^exponent
    bool negative;
    uint64_t mantissa;
    int exponent;
};

Parts parts_of(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (field == 0) return {bits >> 63 != 0, fraction, -1074};
    return {bits >> 63 != 0, fraction | uint64_t{1} << 52, field - 1075};
}

struct Term {  // magnitude times 2^exponent, with a sign
    bool negative;
    Wide magnitude;
    int exponent;
};

// Moves the magnitude up until bit 125 is its top bit, which leaves room for the carry.
void normalize(Term& term) {
    const int shift = 125 - top_bit(term.magnitude);
    term.magnitude = shift_left(term.magnitude, shift);
    term.exponent -= shift;
}

// The double nearest to magnitude times 2^exponent, ties to even.
double round_to_double(bool negative, Wide magnitude, int exponent) {
    const int top = top_bit(magnitude);
    // The lowest bit that is kept: 53 bits for a normal result, fewer below 2^-1022.
    const int lowest = top + exponent < -1022 ? -1074 - exponent : top - 52;
    uint64_t mantissa;
    if (lowest <= 0) {
        mantissa = shift_left(magnitude, -lowest).low;  // nothing to round
    } else {
        mantissa = shift_right(magnitude, lowest).low;
        if (bit(magnitude, lowest - 1) && (any_below(magnitude, lowest - 1) || (mantissa & 1) != 0))
            ++mantissa;
    }
    int scale = exponent + lowest;  // the weight of the mantissa's lowest bit
    if (mantissa == uint64_t{1} << 53) {
        mantissa >>= 1;
        ++scale;
    }
    const uint64_t sign = negative ? uint64_t{1} << 63 : 0;
    if (mantissa < uint64_t{1} << 52) return std::bit_cast<double>(sign | mantissa);  // subnormal
    const int field = scale + 1075;
    if (field >= 2047) return negative ? -HUGE_VAL : HUGE_VAL;
    return std::bit_cast<double>(sign | static_cast<uint64_t>(field) << 52 |
                                 (mantissa & ((uint64_t{1} << 52) - 1)));
}

}  // namespace

double fused_multiply_add(double a, double b, double c) {
    // An infinite or NaN factor, or a zero one, makes a*b exact: one rounding is left.
    if (!std::isfinite(a) || !std::isfinite(b) || a == 0 || b == 0) return a * b + c;
    if (!std::isfinite(c)) return c;  // a*b is finite, however large
    if (c == 0) return a * b;         // a*b is not zero, so adding zero changes nothing

    const Parts x = parts_of(a), y = parts_of(b), z = parts_of(c);
    Term lead{x.negative != y.negative, multiply(x.mantissa, y.mantissa), x.exponent + y.exponent};
    Term other{z.negative, Wide{0, z.mantissa}, z.exponent};
    normalize(lead);
    normalize(other);
    if (other.exponent > lead.exponent ||
        (other.exponent == lead.exponent && lead.magnitude < other.magnitude))
        std::swap(lead, other);
    // Both magnitudes occupy bits 20 to 125 at most, so the shift loses bits only when it is
    // over 20, and then the sum keeps bit 124 or higher: the sticky bit lies far below the
    // rounding position.
    other.magnitude = shift_right_sticky(other.magnitude, lead.exponent - other.exponent);
    const Wide sum = lead.negative == other.negative ? add(lead.magnitude, other.magnitude)
                                                     : subtract(lead.magnitude, other.magnitude);
    if (sum == zero) return 0.0;  // exact cancellation gives +0 when rounding to nearest
    return round_to_double(lead.negative, sum, lead.exponent);
}
