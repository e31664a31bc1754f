// The FFT's passes built for processors with AVX2 and FMA (Linux x86-64
// builds only; the portable copy serves everywhere else).
#pragma once

#include "convert/fft.h"

template <typename S>
void avx2FftForward(const FftOf<S>& fft, S* re, S* im);
template <typename S>
void avx2FftInverseScaled(const FftOf<S>& fft, S* re, S* im);
