#include "convert/fft_avx2.h"

#define FFT_NAMESPACE avx2_fft
#include "convert/fft_impl.h"
#undef FFT_NAMESPACE

void avx2FftForward(const Fft& fft, double* re, double* im) {
  avx2_fft::forward(fft, re, im);
}
void avx2FftInverseScaled(const Fft& fft, double* re, double* im) {
  avx2_fft::inverseScaled(fft, re, im);
}
