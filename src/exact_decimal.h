// exact_decimal.h: a whole number of decimal digits scaled by a power of ten to the nearest
// double in one IEEE operation, where that one operation is exact. Both of the reader's paths
// convert most elements this way: the streaming one in reader.cpp, the whole rows' in
// whole_rows.cpp.
#pragma once
#include <cstdint>

// The powers of ten that are exact doubles: 5^22 < 2^53.
inline constexpr double decimal_powers_of_ten[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// whole · 10^scale rounded to the nearest double, when one operation does it exactly: a
// whole number up to 2^53 and a power of ten up to 10^22 are both exact doubles, and one
// IEEE multiplication or division rounds the exact result correctly. False otherwise.
inline bool exact_scaled(std::uint64_t whole, long long scale, double& value) {
    if (whole > std::uint64_t{1} << 53 || scale < -22 || scale > 22) return false;
    const auto exact = static_cast<double>(whole);
    value =
        scale >= 0 ? exact * decimal_powers_of_ten[scale] : exact / decimal_powers_of_ten[-scale];
    return true;
}
