// row_kernel.cpp. The cells of a row are independent, so the kernel runs k outside j: the
// cells of the row advance side by side, which hides the latency of each cell's chain of
// multiply-adds and lets the compiler use vector instructions, while every cell still takes
// its own terms one by one in ascending k. GCC and Clang on x86 build blocks of up to four
// rows by twelve columns in 256-bit registers for processors with the FMA instruction, chosen
// at run time; on targets whose every processor has the instruction the loop uses it always;
// everywhere else each term is the software fused_multiply_add, which rounds exactly as the
// instruction does.
#include "row_kernel.h"

#include <cmath>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

#include "fused.h"

namespace {

// Multiply adds one term to a cell: std::fma where the FMA instruction does it, and
// fused_multiply_add, which rounds the same, everywhere else.
template <double (*multiply_add)(double, double, double)>
inline void row_loop(int s, int n, const double* a_row, const Matrix& b, double* c_row) {
    for (int j = 0; j < n; ++j) c_row[j] = +0.0;
    for (int k = 0; k < s; ++k) {
        const double factor = a_row[k];
        const double* b_row = b[k];
        for (int j = 0; j < n; ++j) c_row[j] = multiply_add(factor, b_row[j], c_row[j]);
    }
}

[[maybe_unused]] double instruction_fma(double x, double y, double z) { return std::fma(x, y, z); }

#if defined(MATMUL_PORTABLE_KERNEL)
// A build that keeps to the software multiply-add, for comparing the two ways on one machine.
void row_loop_fma(int, int, const double*, const Matrix&, double*) {}
bool has_fma_instruction() { return false; }
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define MATMUL_BLOCK_KERNEL 1
// The cells of rows of C, up to four rows by twelve columns at a time, each cell in a lane of
// a 256-bit register for the whole of its sum: one load of B serves four rows, and no cell
// goes to memory between its terms. Each lane still starts at +0.0 and takes one fused
// multiply-add a term in ascending k, so every cell has the bits of the plain loop. Past the
// last column the lanes are masked: they read nothing and are never stored.
template <int rows, int vectors, bool masked>
__attribute__((target("fma"), always_inline)) inline void cell_block(int s,
                                                                     const double* const a_rows[],
                                                                     const Matrix& b,
                                                                     double* const c_rows[], int j,
                                                                     __m256i last_lanes) {
    __m256d sums[static_cast<std::size_t>(rows)][static_cast<std::size_t>(vectors)];
    for (auto& row : sums)
        for (auto& sum : row) sum = _mm256_setzero_pd();
    for (int k = 0; k < s; ++k) {
        const double* const b_part = b[k] + j;
        __m256d b_lanes[static_cast<std::size_t>(vectors)];
        for (int v = 0; v < vectors; ++v)
            b_lanes[v] = masked && v == vectors - 1
                             ? _mm256_maskload_pd(b_part + std::ptrdiff_t{4} * v, last_lanes)
                             : _mm256_loadu_pd(b_part + std::ptrdiff_t{4} * v);
        for (int r = 0; r < rows; ++r) {
            const __m256d factor = _mm256_broadcast_sd(a_rows[r] + k);
            for (int v = 0; v < vectors; ++v)
                sums[r][v] = _mm256_fmadd_pd(factor, b_lanes[v], sums[r][v]);
        }
    }
    for (int r = 0; r < rows; ++r)
        for (int v = 0; v < vectors; ++v) {
            if (masked && v == vectors - 1) {
                _mm256_maskstore_pd(c_rows[r] + j + std::ptrdiff_t{4} * v, last_lanes, sums[r][v]);
            } else {
                _mm256_storeu_pd(c_rows[r] + j + std::ptrdiff_t{4} * v, sums[r][v]);
            }
        }
}

// All n columns of the rows: blocks of twelve, then one block of the one to eleven left.
template <int rows>
__attribute__((target("fma"), flatten)) void row_block(int s, int n, const double* const a_rows[],
                                                       const Matrix& b, double* const c_rows[]) {
    int j = 0;
    for (; j + 12 <= n; j += 12) cell_block<rows, 3, false>(s, a_rows, b, c_rows, j, __m256i{});
    const int left = n - j;
    if (left <= 0) return;
    const int last = (left - 1) % 4 + 1;  // columns in the last register: 1 to 4
    const __m256i last_lanes =
        _mm256_set_epi64x(last > 3 ? -1 : 0, last > 2 ? -1 : 0, last > 1 ? -1 : 0, -1);
    switch ((left + 3) / 4) {
        case 1:
            cell_block<rows, 1, true>(s, a_rows, b, c_rows, j, last_lanes);
            break;
        case 2:
            cell_block<rows, 2, true>(s, a_rows, b, c_rows, j, last_lanes);
            break;
        default:
            cell_block<rows, 3, true>(s, a_rows, b, c_rows, j, last_lanes);
            break;
    }
}

void rows_fma(int count, int s, int n, const double* const a_rows[], const Matrix& b,
              double* const c_rows[]) {
    switch (count) {
        case 1:
            row_block<1>(s, n, a_rows, b, c_rows);
            break;
        case 2:
            row_block<2>(s, n, a_rows, b, c_rows);
            break;
        case 3:
            row_block<3>(s, n, a_rows, b, c_rows);
            break;
        default:
            row_block<4>(s, n, a_rows, b, c_rows);
            break;
    }
}

void row_loop_fma(int s, int n, const double* a_row, const Matrix& b, double* c_row) {
    rows_fma(1, s, n, &a_row, b, &c_row);
}
bool has_fma_instruction() {
    static const bool has = __builtin_cpu_supports("fma");
    return has;
}
#elif defined(__ARM_FEATURE_FMA) || defined(FP_FAST_FMA)
// The compiler says std::fma is one instruction here (aarch64, s390x, ppc64le): every
// processor of the target has it.
void row_loop_fma(int s, int n, const double* a_row, const Matrix& b, double* c_row) {
    row_loop<instruction_fma>(s, n, a_row, b, c_row);
}
bool has_fma_instruction() { return true; }
#else
void row_loop_fma(int, int, const double*, const Matrix&, double*) {}
bool has_fma_instruction() { return false; }
#endif

}  // namespace

void multiply_row_portable(int s, int n, const double* a_row, const Matrix& b, double* c_row) {
    row_loop<fused_multiply_add>(s, n, a_row, b, c_row);
}

bool multiply_row_fused(int s, int n, const double* a_row, const Matrix& b, double* c_row) {
    if (!has_fma_instruction()) return false;
    row_loop_fma(s, n, a_row, b, c_row);
    return true;
}

namespace {

// Row i of C from row i of A: c_row[j] for j < n, from a_row[k] for k < s.
void multiply_row(int s, int n, const double* a_row, const Matrix& b, double* c_row) {
    if (!multiply_row_fused(s, n, a_row, b, c_row)) multiply_row_portable(s, n, a_row, b, c_row);
}

}  // namespace

void multiply_rows(int first, int count, int s, int n, const Matrix& a, const Matrix& b,
                   Matrix& c) {
#if defined(MATMUL_BLOCK_KERNEL)
    if (has_fma_instruction()) {
        const double* a_rows[rows_at_once];
        double* c_rows[rows_at_once];
        for (int r = 0; r < count; ++r) {
            a_rows[r] = a[first + r];
            c_rows[r] = c[first + r];
        }
        rows_fma(count, s, n, a_rows, b, c_rows);
        return;
    }
#endif
    for (int i = first; i < first + count; ++i) multiply_row(s, n, a[i], b, c[i]);
}

bool uses_fma_instruction() { return has_fma_instruction(); }
