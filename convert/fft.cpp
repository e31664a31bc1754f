#include "convert/fft.h"

#include <cmath>
#include <new>
#include <numbers>

#include "convert/cpu_features.h"

template <typename S>
bool openFft(FftOf<S>& fft, std::int64_t size) {
  if (size < 8 || (size & (size - 1)) != 0) return false;
  fft.size = size;
  const KernelSet<S>& kernels = kernelsInUse<S>();
  fft.forwardPasses = kernels.fftForward;
  fft.inversePasses = kernels.fftInverseScaled;
  try {
    fft.twiddleRe.assign(static_cast<std::size_t>(size), S(0));
    fft.twiddleIm.assign(static_cast<std::size_t>(size), S(0));
    fft.tripleRe.assign(static_cast<std::size_t>(size), S(0));
    fft.tripleIm.assign(static_cast<std::size_t>(size), S(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The largest half-size's twiddles, then every smaller one's picked from
  // them: exp(-pi i j / h) = exp(-pi i (j top / h) / top), and both angles
  // come out of the same rounding (top / h is a power of two), so the
  // values are those a sine and cosine per entry would give, at a third of
  // the calls.
  const std::int64_t top = size / 2;
  for (std::int64_t j = 0; j < top; ++j) {
    const double angle = -std::numbers::pi * static_cast<double>(j) / static_cast<double>(top);
    fft.twiddleRe[top + j] = static_cast<S>(std::cos(angle));
    fft.twiddleIm[top + j] = static_cast<S>(std::sin(angle));
    if (2 * j < top) {
      fft.tripleRe[top + j] = static_cast<S>(std::cos(3 * angle));
      fft.tripleIm[top + j] = static_cast<S>(std::sin(3 * angle));
    }
  }
  for (std::int64_t h = 1; h < top; h *= 2) {
    const std::int64_t stride = top / h;
    for (std::int64_t j = 0; j < h; ++j) {
      fft.twiddleRe[h + j] = fft.twiddleRe[top + j * stride];
      fft.twiddleIm[h + j] = fft.twiddleIm[top + j * stride];
      if (2 * j < h) {
        fft.tripleRe[h + j] = fft.tripleRe[top + j * stride];
        fft.tripleIm[h + j] = fft.tripleIm[top + j * stride];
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
