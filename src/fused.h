// fused.h: a*b + c rounded once to the nearest double, ties to even, in software. It is what
// the FMA instruction computes, for processors without one; the C runtime's fma is not always
// exact (MinGW-w64's gives NaN for 1e300·1e300 − ∞ and misrounds some sums).
#pragma once

double fused_multiply_add(double a, double b, double c);
