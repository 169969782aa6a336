// product.cpp: the product step and the table it writes.
#include "product.h"

#include <algorithm>

#include "row_kernel.h"

void product_step(int m, int s, int n, const Matrix& a, const Matrix& b, Matrix& c,
                  Output& out) {
    put_line(out, product_header);
    // The rows are computed a few at a time, which lets the kernel use each row of B for all
    // of them, and written in order.
    for (int first = 0; first < m; first += rows_at_once) {
        const int count = std::min(rows_at_once, m - first);
        multiply_rows(first, count, s, n, a, b, c);
        for (int i = first; i < first + count; ++i) {
            put_cells(out, c[i], n);  // "%6.2f" for j < n, no separator
            put_newline(out);
        }
    }
}
