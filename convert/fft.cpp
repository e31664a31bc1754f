#include "convert/fft.h"

#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "convert/design_trig.h"
#include "convert/kernels/kernel_dispatch.h"

namespace {

// Each of fft's four tables of `size` entries, kFftTableGap apart, and the
// passes of the kernel copy in use.
template <typename S>
bool allocateTables(FftOf<S>& fft, std::int64_t size) {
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
  return true;
}

}  // namespace

bool openFft(Fft& fft, std::int64_t size) {
  if (!allocateTables(fft, size)) return false;
  double* twiddleRe = fft.tables.data();
  double* twiddleIm = twiddleRe + (size + kFftTableGap);
  double* tripleRe = twiddleIm + (size + kFftTableGap);
  double* tripleIm = tripleRe + (size + kFftTableGap);
  // The largest half-size's twiddles, then every smaller one's picked from
  // them: exp(-pi i j / h) = exp(-pi i (j top / h) / top), and both angles
  // come out of the same rounding (top / h is a power of two), so the
  // values are those a sine and cosine per entry would give, at a third of
  // the calls.
  const std::int64_t top = size / 2;
  std::vector<double> angles;
  try {
    angles.resize(static_cast<std::size_t>(top + top / 2));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::int64_t j = 0; j < top; ++j) {
    angles[j] = -std::numbers::pi * static_cast<double>(j) / static_cast<double>(top);
    if (2 * j < top) angles[top + j] = 3 * angles[j];
  }
  roundedSinesAndCosines(angles.data(), top, twiddleIm + top, twiddleRe + top);
  roundedSinesAndCosines(angles.data() + top, top / 2, tripleIm + top, tripleRe + top);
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

template <typename S>
bool openFftFrom(FftOf<S>& fft, std::int64_t size, const Fft& source) {
  if (size > source.size || !allocateTables(fft, size)) return false;
  // A transform's tables at [h, 2h) depend on h alone, not on the size (the
  // angles of half-size h are the same doubles whatever the size, as
  // above): the smaller transform's tables are the first entries of the
  // larger one's.
  for (std::int64_t table = 0; table < 4; ++table) {
    const double* from = source.tables.data() + table * (source.size + kFftTableGap);
    S* to = fft.tables.data() + table * (size + kFftTableGap);
    for (std::int64_t i = 0; i < size; ++i) to[i] = static_cast<S>(from[i]);
  }
  return true;
}

template bool openFftFrom<float>(FftOf<float>&, std::int64_t, const Fft&);
template bool openFftFrom<double>(Fft&, std::int64_t, const Fft&);
