// product.h: the product step. It computes C = A·B into c and writes the table of C under
// its header, each cell with two decimals.
#pragma once
#include "output.h"
#include "workspace.h"

// m rows of A and C, s columns of A and rows of B, n columns of B and C; a dimension of zero
// or below gives no passes, so n <= 0 still writes a line break per row of C.
void product_step(int m, int s, int n, const Matrix& a, const Matrix& b, Matrix& c, Output& out);
