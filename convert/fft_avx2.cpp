/*
 * Thin wrappers hand a transform and its split arrays, changed in place, to the passes in
 * avx2_fft.
 */
#include "convert/fft_avx2.h"

#define FFT_NAMESPACE avx2_fft
#include "convert/fft_impl.h"
#undef FFT_NAMESPACE

template <typename S>
void avx2FftForward(const FftOf<S>& fft, S* re, S* im) {
  avx2_fft::forward(fft, re, im);
}
template <typename S>
void avx2FftInverseScaled(const FftOf<S>& fft, S* re, S* im) {
  avx2_fft::inverseScaled(fft, re, im);
}

// The header only declares the templates, so an element type without its instantiation here would
// fail at link time.
template void avx2FftForward<float>(const FftOf<float>&, float*, float*);
template void avx2FftForward<double>(const FftOf<double>&, double*, double*);
template void avx2FftInverseScaled<float>(const FftOf<float>&, float*, float*);
template void avx2FftInverseScaled<double>(const FftOf<double>&, double*, double*);
