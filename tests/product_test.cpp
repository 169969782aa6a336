// The product step: the table it writes, and the cells it computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "product.h"
#include "hardware_fma.h"
#include "row_kernel.h"

namespace {

std::string table;

void collect(void*, const char* bytes, std::size_t size) { table.append(bytes, size); }

struct Workspace {
    Matrix a, b, c;
};

// Runs the product step with A and B given row by row, and returns what it wrote in UTF-8.
std::string product_of(int m, int s, int n, std::initializer_list<double> a_rows,
                       std::initializer_list<double> b_rows, Workspace& w) {
    const auto* next = a_rows.begin();
    for (int i = 0; i < m; ++i)
        for (int k = 0; k < s; ++k) w.a[i][k] = *next++;
    next = b_rows.begin();
    for (int k = 0; k < s; ++k)
        for (int j = 0; j < n; ++j) w.b[k][j] = *next++;
    table.clear();
    auto out = std::make_unique<Output>();
    out->drain = collect;
    out->encoding = Encoding::Utf8;
    product_step(m, s, n, w.a, w.b, w.c, *out);
    flush_output(*out);
    return table;
}

constexpr double two_30_plus_1 = 1073741825.0;
constexpr double infinity = std::numeric_limits<double>::infinity();

struct ProductCase {
    const char* name;
    int m, s, n;
    std::initializer_list<double> a, b;
    const char* table;
};

const ProductCase product_cases[] = {
    {"ReadmeExample", 2, 3, 2, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12},
     "AB矩阵积C为:\n 58.00 64.00\n139.00154.00\n"},
    {"CancellingProducts", 1, 2, 1, {two_30_plus_1, -two_30_plus_1}, {two_30_plus_1, two_30_plus_1},
     "AB矩阵积C为:\n -1.00\n"},  // each product exact before its one rounding
    {"NoColumnsInA", 2, 0, 3, {}, {}, "AB矩阵积C为:\n  0.00  0.00  0.00\n  0.00  0.00  0.00\n"},
    {"NegativeColumnsInA", 1, -4, 2, {}, {}, "AB矩阵积C为:\n  0.00  0.00\n"},
    {"NegativeZerosSumToZero", 1, 2, 1, {-1, -0.0}, {0, 5}, "AB矩阵积C为:\n  0.00\n"},
    {"NegativeCells", 1, 1, 3, {-1}, {1.5, 12.25, -1234.5}, "AB矩阵积C为:\n -1.50-12.251234.50\n"},
    {"NoRows", 0, 2, 2, {}, {1, 2, 3, 4}, "AB矩阵积C为:\n"},
    {"NegativeRows", -3, 1, 1, {}, {1}, "AB矩阵积C为:\n"},
    {"NoColumnsInB", 3, 1, 0, {1, 2, 3}, {}, "AB矩阵积C为:\n\n\n\n"},
    {"Overflow", 1, 2, 1, {1e308, 1e308}, {10, 10}, "AB矩阵积C为:\n   inf\n"},
    {"InfinityTimesZero", 1, 1, 1, {infinity}, {0}, "AB矩阵积C为:\n  -nan\n"},  // glibc's text
    {"InfinityMinusInfinity", 1, 2, 1, {infinity, infinity}, {1, -1}, "AB矩阵积C为:\n  -nan\n"},
};

TEST(Product, Tables) {
    auto w = std::make_unique<Workspace>();
    for (const auto& row : product_cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(product_of(row.m, row.s, row.n, row.a, row.b, *w), row.table);
    }
}

TEST(Product, FillsExactlyTheCellsOfItsShape) {
    auto w = std::make_unique<Workspace>();
    for (auto& row : w->c)
        for (double& cell : row) cell = 7;
    product_of(2, 2, 3, {1, 2, 3, 4}, {1, 0, 1, 0, 1, 1}, *w);
    EXPECT_EQ(w->c[0][0], 1);
    EXPECT_EQ(w->c[1][2], 7);  // 3 + 4
    EXPECT_EQ(w->c[0][3], 7);  // outside the shape: untouched
    EXPECT_EQ(w->c[2][0], 7);
}

// The plain triple loop as the product is defined: cell by cell, terms in ascending k, each
// term one FMA instruction.
double reference_cell(int s, int i, int j, const Matrix& a, const Matrix& b) {
    double cell = +0.0;
    for (int k = 0; k < s; ++k) cell = hardware_fma(a[i][k], b[k][j], cell);
    return cell;
}

TEST(Product, BothKernelsGiveTheBitsOfThePlainLoop) {
    if (!has_hardware_fma()) GTEST_SKIP() << "this processor has no FMA instruction";
    auto w = std::make_unique<Workspace>();
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> magnitude(-300, 300);
    std::uniform_int_distribution<int> shape(0, capacity);
    const double specials[] = {0.0, -0.0, infinity, -infinity, 1e308, -1e308, 5e-324, 1 + 0x1p-52};
    for (int round = 0; round < 200; ++round) {
        int s = shape(random), n = round < 24 ? round : shape(random);
        for (int k = 0; k < capacity; ++k) {
            for (int j = 0; j < capacity; ++j) {
                const auto mantissa = static_cast<double>(random() % 1024);
                const auto exponent = static_cast<int>(random() % 40);
                w->a[k][j] = round % 3 == 0 ? std::ldexp(1.0 + mantissa, exponent)
                                            : std::pow(10.0, magnitude(random) / 30) - 1;
                w->b[k][j] = (random() % 50 == 0) ? specials[random() % 8] : magnitude(random);
            }
        }
        // Rows a few at a time, as the product step asks for them, over every row count and
        // every column count left after the kernel's blocks.
        const int m = shape(random);
        for (int first = 0; first < m; first += rows_at_once)
            multiply_rows(first, std::min(rows_at_once, m - first), s, n, w->a, w->b, w->c);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(w->c[i][j]),
                          std::bit_cast<std::uint64_t>(reference_cell(s, i, j, w->a, w->b)))
                    << "round " << round << ", rows " << m << ", cell " << i << ", " << j;
        double fused[capacity], portable[capacity];
        for (int i = 0; i < 4; ++i) {
            multiply_row_portable(s, n, w->a[i], w->b, portable);
            // The fused kernel exists where the build found the instruction (not in a build
            // that keeps to the portable one); where it exists it must agree too.
            const bool fused_ran = multiply_row_fused(s, n, w->a[i], w->b, fused);
            EXPECT_EQ(fused_ran, uses_fma_instruction());
            for (int j = 0; j < n; ++j) {
                SCOPED_TRACE("round " + std::to_string(round) + ", cell " + std::to_string(j));
                auto expected = std::bit_cast<std::uint64_t>(reference_cell(s, i, j, w->a, w->b));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(portable[j]), expected);
                if (fused_ran) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(fused[j]), expected);
                }
            }
        }
    }
}

}  // namespace
