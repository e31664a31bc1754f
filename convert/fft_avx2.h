// The FFT's passes built for processors with AVX2 and FMA (Linux x86-64
// builds only; the portable copy serves everywhere else).
#pragma once

#include "convert/fft.h"

void avx2FftForward(const Fft& fft, double* re, double* im);
void avx2FftInverseScaled(const Fft& fft, double* re, double* im);
