// A sampling-rate change as planned by rate_plan.h: its resampler stages
// chained, each feeding the next, driven like one resampler. The caller
// feeds the source (then zeros, past its end) whenever produce asks.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/channel_mix.h"
#include "convert/fft_lowpass.h"
#include "convert/rate_plan.h"
#include "convert/resampler.h"

template <typename T>
struct RateChain {
  int stages = 0;
  Resampler<T> stage[kMaxRateStages];
  // At most one stage is an FFT low-pass: that one's index (its Resampler
  // slot is then unused), or -1.
  int lowpassAt = -1;
  FftLowpass<T> lowpass;
  std::vector<T> between;  // planes passed from one stage to the next
  T* betweenPlanes[kMaxChannels] = {};

  // Up to maxCount (at most kResamplerChunk) outputs per channel into
  // out[c]; 0 means the first stage needs input: feed, then call again.
  [[nodiscard]] std::int64_t produce(T* const* out, std::int64_t maxCount);
  // Feeds the first stage at most kResamplerChunk samples per channel.
  [[nodiscard]] bool feed(const T* const* planes, std::int64_t count) {
    return feedAt(0, planes, count);
  }
  [[nodiscard]] bool feedSilence(std::int64_t count) {
    return withStage(*this, 0, [&](auto& s) { return s.feedSilence(count); });
  }
  // Back to output 0 for a new conversion.
  void rewind();
  // How far, in source samples, the filters of all stages reach from an
  // output: the stretch at either end of a buffer that the zeros outside it
  // influence.
  [[nodiscard]] double reach(double sourceRate, const RatePlan& plan) const;

  [[nodiscard]] std::int64_t produceAt(int s, T* const* out, std::int64_t maxCount) {
    return withStage(*this, s, [&](auto& st) { return st.produce(out, maxCount); });
  }
  [[nodiscard]] bool feedAt(int s, const T* const* planes, std::int64_t count) {
    return withStage(*this, s, [&](auto& st) { return st.feed(planes, count); });
  }

  // Calls op with stage s, whichever of the two kinds it is: the one place
  // the chain tells them apart (both offer feed, feedSilence, produce,
  // rewind and inputReach).
  template <typename Chain, typename Op>
  static decltype(auto) withStage(Chain& chain, int s, Op&& op) {
    return s == chain.lowpassAt ? op(chain.lowpass) : op(chain.stage[s]);
  }
};

// Opens every stage of plan (at least one) for `channels` (1..8) planes.
// False when memory runs out.
template <typename T>
[[nodiscard]] bool openRateChain(RateChain<T>& chain, const RatePlan& plan, int channels);
