// hardware_fma.cpp: built with the FMA instruction allowed in this one function only.
#include "hardware_fma.h"

bool has_hardware_fma() { return __builtin_cpu_supports("fma"); }

__attribute__((target("fma"))) double hardware_fma(double a, double b, double c) {
    return __builtin_fma(a, b, c);
}
