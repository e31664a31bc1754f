// The FFT low-pass's design (fft_lowpass.h streams with it): for a filter
// shape and a transform size, the transforms and the filter's spectrum,
// computed once and kept in the cache of designs (design_cache.h), every
// later low-pass of the same shape taking a copy. Each holder gets its own
// work buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/fft.h"
#include "convert/filter_design.h"

// The transforms of one precision S and their work buffers.
template <typename S>
struct FftWork {
  FftOf<S> fft;
  FftOf<S> half;            // of half the size, when halving or doubling
  std::vector<S> response;  // the filter's spectrum, real, bit-reversed, over fft.size
  // The transforms' work arrays in one allocation, kFftTableGap apart:
  // real and imaginary parts of fft.size, then of size / 2 (when doubling).
  std::vector<S> scratch;

  [[nodiscard]] S* re() { return scratch.data(); }
  [[nodiscard]] S* im() { return re() + (fft.size + kFftTableGap); }
  [[nodiscard]] S* halfRe() { return im() + (fft.size + kFftTableGap); }
  [[nodiscard]] S* halfIm() { return halfRe() + (fft.size / 2 + kFftTableGap); }

  // What a cached design holds (design_cache.h): the transforms' twiddles
  // and the spectrum; the work buffers are empty there.
  [[nodiscard]] std::int64_t bytes() const {
    return static_cast<std::int64_t>((fft.tables.size() + half.tables.size() + response.size()) *
                                     sizeof(S));
  }
};

// Sets up work for a low-pass of `filter`, taps from -reach to reach, with
// transforms of `size` (and of size / 2 when withHalf: halving or
// doubling; interpolation 2 for doubling, which keeps the DC gain): its
// transforms and spectrum from the cache, designed there on a miss, its
// buffers fresh. False when memory runs out.
template <typename S>
[[nodiscard]] bool openFftWork(FftWork<S>& work, const LowpassPrototype& filter, std::int64_t reach,
                               std::int64_t size, int interpolation, bool withHalf);

// Empties the cache of low-pass designs (pcm_conversion.h:
// forgetFilterDesigns).
void forgetLowpassSpectra();
