// hardware_fma.h: the processor's FMA instruction itself, the oracle the tests hold the
// software multiply-add and both product kernels to.
#pragma once

bool has_hardware_fma();
double hardware_fma(double a, double b, double c);  // only where has_hardware_fma()
