#include "convert/fft_lowpass_design.h"

#include <new>
#include <type_traits>

#include "convert/design_cache.h"

namespace {

// The transforms of one precision and the filter's spectrum, which is
// computed in double whatever S, so that only the signal's transforms round
// to S. taps: the filter at circular positions, scaled by 1 / size.
template <typename S>
bool designWork(FftWork<S>& work, std::int64_t size, bool withHalf,
                const std::vector<double>& taps) {
  std::vector<double> designRe, designIm;
  try {
    work.response.assign(static_cast<std::size_t>(size), S(0));
    designRe = taps;
    designIm.assign(static_cast<std::size_t>(size), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The twiddles computed once, in double, for every transform here.
  if constexpr (std::is_same_v<S, double>) {
    if (!openFft(work.fft, size)) return false;
    if (withHalf && !openFftFrom(work.half, size / 2, work.fft)) return false;
    work.fft.forward(designRe.data(), designIm.data());
  } else {
    Fft design;
    if (!openFft(design, size) || !openFftFrom(work.fft, size, design)) return false;
    if (withHalf && !openFftFrom(work.half, size / 2, design)) return false;
    design.forward(designRe.data(), designIm.data());
  }
  for (std::int64_t k = 0; k < size; ++k) work.response[k] = static_cast<S>(designRe[k]);
  return true;
}

// The taps of an even filter at their circular positions in a transform of
// `size`, with a DC gain of exactly `interpolation` (doubling keeps the
// gain: every other input sample is a zero), scaled by 1 / size; an even
// filter so placed has a real spectrum.
std::vector<double> circularTaps(const LowpassPrototype& filter, std::int64_t reach,
                                 std::int64_t size, int interpolation) {
  std::vector<double> taps(static_cast<std::size_t>(size), 0.0);
  std::vector<double> values(static_cast<std::size_t>(2 * reach + 1));
  // The prototype is even to the bit (its sine is odd, its window even),
  // so each value is computed once for n and -n.
  std::vector<double> positions(static_cast<std::size_t>(reach + 1));
  std::vector<double> windows(positions.size());
  for (std::int64_t n = 0; n <= reach; ++n) positions[n] = static_cast<double>(n);
  filter.windows(positions.data(), reach + 1, windows.data());
  for (std::int64_t n = 0; n <= reach; ++n)
    values[reach + n] = values[reach - n] = filter.valueWithWindow(positions[n], windows[n]);
  double sum = 0;
  for (const double value : values) sum += value;
  const double gain = static_cast<double>(interpolation) / sum / static_cast<double>(size);
  for (std::int64_t n = -reach; n <= reach; ++n) taps[(n + size) % size] = values[n + reach] * gain;
  return taps;
}

struct SpectrumKey {
  PrototypeKey filter;
  std::int64_t size = 0;
  int interpolation = 1;
  bool withHalf = false;

  friend bool operator==(const SpectrumKey&, const SpectrumKey&) = default;
};

template <typename S>
DesignCache<SpectrumKey, FftWork<S>>& spectrumCache() {
  static DesignCache<SpectrumKey, FftWork<S>> cache;
  return cache;
}

}  // namespace

template <typename S>
bool openFftWork(FftWork<S>& work, const LowpassPrototype& filter, std::int64_t reach,
                 std::int64_t size, int interpolation, bool withHalf) {
  const SpectrumKey key{prototypeKey(filter), size, interpolation, withHalf};
  const bool designed = spectrumCache<S>().obtain(key, work, [&](FftWork<S>& out) {
    try {
      return designWork(out, size, withHalf, circularTaps(filter, reach, size, interpolation));
    } catch (const std::bad_alloc&) {
      return false;
    }
  });
  if (!designed) return false;
  try {
    // The two full-size arrays and the two half-size ones, kFftTableGap
    // apart (fft.h says why).
    work.scratch.assign(static_cast<std::size_t>(3 * size + 4 * kFftTableGap), S(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void forgetLowpassSpectra() {
  spectrumCache<float>().forget();
  spectrumCache<double>().forget();
}

template bool openFftWork<float>(FftWork<float>&, const LowpassPrototype&, std::int64_t,
                                 std::int64_t, int, bool);
template bool openFftWork<double>(FftWork<double>&, const LowpassPrototype&, std::int64_t,
                                  std::int64_t, int, bool);
