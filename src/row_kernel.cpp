// row_kernel.cpp. The cells of a row are independent, so the kernel runs k outside j: the
// cells of the row advance side by side, which hides the latency of each cell's chain of
// multiply-adds and lets the compiler use vector instructions, while every cell still takes
// its own terms one by one in ascending k. GCC and Clang on x86 build a copy of the loop for
// processors with the FMA instruction, chosen at run time; on targets whose every processor
// has the instruction the loop uses it always; everywhere else each term is the software
// fused_multiply_add, which rounds exactly as the instruction does.
#include "row_kernel.h"

#include <cmath>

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
__attribute__((target("fma"), flatten)) void row_loop_fma(int s, int n, const double* a_row,
                                                          const Matrix& b, double* c_row) {
    row_loop<instruction_fma>(s, n, a_row, b, c_row);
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

void multiply_row(int s, int n, const double* a_row, const Matrix& b, double* c_row) {
    if (!multiply_row_fused(s, n, a_row, b, c_row)) multiply_row_portable(s, n, a_row, b, c_row);
}

bool uses_fma_instruction() { return has_fma_instruction(); }
