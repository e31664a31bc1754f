#include "convert/fft.h"

#include <cmath>
#include <new>
#include <numbers>

#include "convert/polyphase_kernel.h"

#define FFT_NAMESPACE portable_fft
#include "convert/fft_impl.h"
#undef FFT_NAMESPACE

#if defined(PELMORA_AVX2_KERNELS)
#include "convert/fft_avx2.h"
#endif

bool openFft(Fft& fft, std::int64_t size) {
  if (size < 8 || (size & (size - 1)) != 0) return false;
  fft.size = size;
  fft.forwardPasses = &portable_fft::forward;
  fft.inversePasses = &portable_fft::inverseScaled;
#if defined(PELMORA_AVX2_KERNELS)
  if (chunkKernelsUseAvx2()) {
    fft.forwardPasses = &avx2FftForward;
    fft.inversePasses = &avx2FftInverseScaled;
  }
#endif
  try {
    fft.twiddleRe.assign(static_cast<std::size_t>(size), 0.0);
    fft.twiddleIm.assign(static_cast<std::size_t>(size), 0.0);
    fft.tripleRe.assign(static_cast<std::size_t>(size), 0.0);
    fft.tripleIm.assign(static_cast<std::size_t>(size), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::int64_t h = 1; h < size; h *= 2)
    for (std::int64_t j = 0; j < h; ++j) {
      const double angle = -std::numbers::pi * static_cast<double>(j) / static_cast<double>(h);
      fft.twiddleRe[h + j] = std::cos(angle);
      fft.twiddleIm[h + j] = std::sin(angle);
      if (2 * j < h) {
        fft.tripleRe[h + j] = std::cos(3 * angle);
        fft.tripleIm[h + j] = std::sin(3 * angle);
      }
    }
  return true;
}

std::int64_t bitReversed(std::int64_t i, std::int64_t size) {
  std::int64_t r = 0;
  for (std::int64_t bit = 1; bit < size; bit *= 2) {
    r = (r << 1) | (i & 1);
    i >>= 1;
  }
  return r;
}
