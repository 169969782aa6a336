// row_kernel.h: the rows of C = A·B. Each cell starts at +0.0 and takes its terms in
// ascending k, each as one fused multiply-add rounded to double, so every way of running
// the kernel gives the same bits.
#pragma once
#include "workspace.h"

// Rows first to first + count - 1 of C, with count at most rows_at_once: c[i][j] for j < n from
// a[i][k] for k < s, the same cells as either way below gives row by row, computed side by side
// where the processor allows.
constexpr int rows_at_once = 4;
void multiply_rows(int first, int count, int s, int n, const Matrix& a, const Matrix& b, Matrix& c);

// The two ways a row of C may be computed, row i of C from row i of A (c_row[j] for j < n,
// from a_row[k] for k < s), for the check that they agree. The fused one uses the processor's
// FMA instruction and returns false, computing nothing, where there is none.
void multiply_row_portable(int s, int n, const double* a_row, const Matrix& b, double* c_row);
bool multiply_row_fused(int s, int n, const double* a_row, const Matrix& b, double* c_row);

bool uses_fma_instruction();  // multiply_rows runs the fused way on this processor
