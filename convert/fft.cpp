#include "convert/fft.h"

#include <cmath>
#include <new>
#include <numbers>

#include "convert/design_trig.h"
#include "convert/kernels/kernel_dispatch.h"

template <typename S>
bool openFft(FftOf<S>& fft, std::int64_t size) {
  if (size < 8 || (size & (size - 1)) != 0) return false;
  fft.size = size;
  const KernelSet<S>& kernels = kernelsInUse<S>();
  fft.forwardPasses = kernels.fftForward;
  fft.inversePasses = kernels.fftInverseScaled;
  try {
    fft.tables.assign(static_cast<std::size_t>(4 * (size + kFftTableGap)), S(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  S* twiddleRe = fft.tables.data();
  S* twiddleIm = twiddleRe + (size + kFftTableGap);
  S* tripleRe = twiddleIm + (size + kFftTableGap);
  S* tripleIm = tripleRe + (size + kFftTableGap);
  // The largest half-size's twiddles, then every smaller one's picked from
  // them: exp(-pi i j / h) = exp(-pi i (j top / h) / top), and both angles
  // come out of the same rounding (top / h is a power of two), so the
  // values are those a sine and cosine per entry would give, at a third of
  // the calls.
  const std::int64_t top = size / 2;
  for (std::int64_t j = 0; j < top; ++j) {
    const double angle = -std::numbers::pi * static_cast<double>(j) / static_cast<double>(top);
    twiddleRe[top + j] = static_cast<S>(roundedCosine(angle));
    twiddleIm[top + j] = static_cast<S>(roundedSine(angle));
    if (2 * j < top) {
      tripleRe[top + j] = static_cast<S>(roundedCosine(3 * angle));
      tripleIm[top + j] = static_cast<S>(roundedSine(3 * angle));
    }
  }
  for (std::int64_t h = 1; h < top; h *= 2) {
    const std::int64_t stride = top / h;
    for (std::int64_t j = 0; j < h; ++j) {
      twiddleRe[h + j] = twiddleRe[top + j * stride];
      twiddleIm[h + j] = twiddleIm[top + j * stride];
      if (2 * j < h) {
        tripleRe[h + j] = tripleRe[top + j * stride];
        tripleIm[h + j] = tripleIm[top + j * stride];
      }
    }
  }
  return true;
}

template bool openFft<float>(FftOf<float>&, std::int64_t);
template bool openFft<double>(FftOf<double>&, std::int64_t);

std::int64_t bitReversed(std::int64_t i, std::int64_t size) {
  std::int64_t r = 0;
  for (std::int64_t bit = 1; bit < size; bit *= 2) {
    r = (r << 1) | (i & 1);
    i >>= 1;
  }
  return r;
}
