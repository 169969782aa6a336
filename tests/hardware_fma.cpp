// hardware_fma.cpp: the processor's FMA instruction, where the product kernel would find one:
// on x86 allowed in this one function only and asked of the processor at run time, and where
// the compiler says std::fma is one instruction, always.
#include "hardware_fma.h"

#include <cmath>

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
bool has_hardware_fma() { return __builtin_cpu_supports("fma"); }

__attribute__((target("fma"))) double hardware_fma(double a, double b, double c) {
    return __builtin_fma(a, b, c);
}
#elif defined(__ARM_FEATURE_FMA) || defined(FP_FAST_FMA)
bool has_hardware_fma() { return true; }
double hardware_fma(double a, double b, double c) { return std::fma(a, b, c); }
#else
bool has_hardware_fma() { return false; }
double hardware_fma(double a, double b, double c) { return std::fma(a, b, c); }
#endif
