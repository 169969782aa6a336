// product.cpp: the product step and the table it writes.
#include "product.h"

#include "row_kernel.h"

void product_step(int m, int s, int n, const Matrix& a, const Matrix& b, Matrix& c,
                  Output& out) {
    put_text(out, product_header);
    put_newline(out);
    for (int i = 0; i < m; ++i) {
        multiply_row(s, n, a[i], b, c[i]);
        for (int j = 0; j < n; ++j) put_cell(out, c[i][j]);  // "%6.2f", no separator
        put_newline(out);
    }
}
