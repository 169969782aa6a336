/* baseline.c: the straightforward stdio form of the batch dialogue, for comparison only.
 * scanf reads, printf "%6.2f" writes, stdout keeps its default buffering, each term is fma,
 * and the program ends at the end of its input. There is no clear and no key wait. */
#include <math.h>
#include <stdio.h>

#define CAPACITY 100

static const char ask_rows_a[] = "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "A" "\xd0\xd0\xca\xfd\xa3\xba";
static const char ask_columns_a[] = "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "A" "\xc1\xd0\xca\xfd\xa3\xba";
static const char ask_columns_b[] = "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "B" "\xc1\xd0\xca\xfd\xa3\xba";
static const char ask_matrix_a[] = "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "A" "\xa3\xba";
static const char ask_matrix_b[] = "\xc7\xeb\xca\xe4\xc8\xeb\xbe\xd8\xd5\xf3" "B:";
static const char row_label[] = "\xb5\xda%d\xd0\xd0:";
static const char product_header[] = "AB\xbe\xd8\xd5\xf3\xbb\xfd" "C" "\xce\xaa:";

static int read_dimension(const char* prompt, int* dimension) {
    puts(prompt);
    return scanf("%d", dimension) == 1 && *dimension <= CAPACITY;
}

int main(void) {
    static double a[CAPACITY][CAPACITY], b[CAPACITY][CAPACITY], c[CAPACITY][CAPACITY];
    int m, s, n;
    for (;;) {
        if (!read_dimension(ask_rows_a, &m)) return 0;
        if (!read_dimension(ask_columns_a, &s) || !read_dimension(ask_columns_b, &n)) return 1;
        puts(ask_matrix_a);
        for (int i = 0; i < m; ++i) {
            printf(row_label, i + 1);
            for (int k = 0; k < s; ++k)
                if (scanf("%lf", &a[i][k]) != 1) return 1;
        }
        puts(ask_matrix_b);
        for (int k = 0; k < s; ++k) {
            printf(row_label, k + 1);
            for (int j = 0; j < n; ++j)
                if (scanf("%lf", &b[k][j]) != 1) return 1;
        }
        puts(product_header);
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j < n; ++j) {
                c[i][j] = +0.0;
                for (int k = 0; k < s; ++k) c[i][j] = fma(a[i][k], b[k][j], c[i][j]);
                printf("%6.2f", c[i][j]);
            }
            putchar('\n');
        }
    }
}
