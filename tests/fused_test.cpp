// The software fused multiply-add: exact cases written out, and agreement with the FMA
// instruction on many numbers of every kind.
#include "fused.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "hardware_fma.h"

namespace {

// Holds fused_multiply_add to one standard, the exact sum rounded once, in two ways. A table gives
// hand-worked cases whose results are compared bit for bit, and a random test draws two million
// triples and takes hardware_fma as the answer. Where the expected value is not a number, only
// std::isnan is asked. The random test needs has_hardware_fma() to be true and is skipped
// otherwise.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Comparing bits tells 0.0 from -0.0, which == calls equal; NegativeUnderflow depends on it.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

struct FusedCase {
    const char* name;
    double a, b, c, result;
};

// Most rows fail if the product is rounded before the addition. The double 0.1 is slightly above a
// tenth, so ten times it minus 1 is exactly 2^-54, while a rounded product gives 0. Likewise (2^30
// + 1)^2 = 2^60 + 2^31 + 1 needs 61 bits, and its last 1 is all that CancelsToOne leaves.
const FusedCase fused_cases[] = {
    {"Small", 3, 5, 7, 22},
    {"TieToEvenBelowOne", 1 + 0x1p-52, 1 + 0x1p-52, -1, 0x1p-51},  // 2^-51 + 2^-104
    {"ProductRoundedOnce", 0x1.fffffffffffffp0, 0x1.fffffffffffffp0, -4, -0x1p-50},
    {"TenthTimesTen", 0.1, 10, -1, 0x1p-54},
    {"CancelsToOne", 1073741825, 1073741825, -1152921506754330624.0, 1},
    {"CancelsToPositiveZero", 3, 0.5, -1.5, 0.0},
    {"NegativeZeroProductPlusZero", -1, 0, 0, 0.0},
    {"NegativeUnderflow", -1e-200, 1e-200, 0, -0.0},
    {"TinyProductRoundsTheSubnormal", 1e-300, 1e-300, 0x1p-1074, 0x1p-1074},
    {"HalfTheSmallestSubnormal", 0x1p-537, 0x1p-538, 0, 0.0},
    {"SubnormalSum", 0x1p-1060, 0x1p-10, 0x1p-1073, 0x1.2p-1070},
    {"OverflowingProductCancelled", 1e308, 10, -1e308, infinity},
    {"ProductBeyondTheRange", 0x1p600, 0x1p600, -0x1.fffffffffffffp1023, infinity},
    {"FiniteProductPlusInfinity", 1e300, 1e300, -infinity, -infinity},
    {"InfiniteFactor", -1.5, infinity, 1e308, -infinity},
    {"FarSmallerAddend", 1, 1, 0x1p-200, 1},
    // 3 · (1 + 3·2^-52) lies halfway between two doubles; a far smaller addend decides.
    {"FarSmallerAddendBreaksATieUpward", 3, 1 + 0x3p-52, 0x1p-300, 0x1.8000000000005p1},
    {"FarSmallerAddendBreaksATieDownward", 3, 1 + 0x3p-52, -0x1p-300, 0x1.8000000000004p1},
    {"ExactTieToEven", 3, 1 + 0x3p-52, 0x1p-51, 0x1.8000000000006p1},
    {"FarSmallerProduct", 0x1p-200, 0x1p-200, -1, -1},
    {"LargestFinite", 0x1.fffffffffffffp1023, 1, 0, 0x1.fffffffffffffp1023},
};

TEST(Fused, ExactCases) {
    for (const auto& row : fused_cases) {
        SCOPED_TRACE(row.name);
        double result = fused_multiply_add(row.a, row.b, row.c);
        EXPECT_EQ(bits(result), bits(row.result)) << std::hexfloat << result << " for " << row.result;
    }
}

TEST(Fused, InfinityTimesZeroIsNotANumber) {
    EXPECT_TRUE(std::isnan(fused_multiply_add(infinity, 0, 1)));
    // The other invalid sum: an infinite product plus the opposite infinity.
    EXPECT_TRUE(std::isnan(fused_multiply_add(infinity, 1, -infinity)));
}

// Doubles of every kind: ordinary, near 1, huge, tiny, subnormal, and small integers whose
// products cancel exactly.
double any_double(std::mt19937_64& random) {
    switch (random() % 6) {
        // The mask clears the sign and the lowest exponent bit, so the exponent is never all ones
        // and neither infinity nor NaN comes out.
        case 0: return std::bit_cast<double>(random() & 0x7fefffffffffffff) * (random() % 2 ? 1 : -1);
        case 1: return std::ldexp(1.0 + static_cast<double>(random() % 4096) / 4096, static_cast<int>(random() % 80) - 40);
        case 2: return (1 + std::ldexp(static_cast<double>(random() % 1024), -52)) * (random() % 2 ? 1 : -1);
        case 3: return std::ldexp(static_cast<double>(random() % (1 << 20)), static_cast<int>(random() % 2100) - 1100);
        case 4: return std::bit_cast<double>(random() % (std::uint64_t{1} << 52));  // subnormal
        default: return static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000);
    }
}

TEST(Fused, AgreesWithTheInstruction) {
    // This must come before the first hardware_fma call, which on x86 executes the instruction
    // unconditionally.
    if (!has_hardware_fma()) GTEST_SKIP() << "this processor has no FMA instruction";
    // A fixed seed repeats the same triples, so a failure can be reproduced.
    std::mt19937_64 random(11);
    for (int round = 0; round < 2'000'000; ++round) {
        double a = any_double(random), b = any_double(random);
        // Often an addend near -a*b, where the sum cancels and the low bits decide.
        double c = round % 3 == 0 ? -(a * b) * (1 + std::ldexp(static_cast<double>(random() % 16) - 8, -52))
                                  : any_double(random);
        double expected = hardware_fma(a, b, c);
        double result = fused_multiply_add(a, b, c);
        if (std::isnan(expected)) {
            ASSERT_TRUE(std::isnan(result));
        } else {
            ASSERT_EQ(bits(result), bits(expected))
                << std::hexfloat << a << " * " << b << " + " << c << " gives " << result
                << ", the instruction " << expected;
        }
    }
}

}  // namespace
