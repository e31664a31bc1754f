// A sampling-rate change as planned by rate_plan.h: its resampler stages
// chained, each feeding the next, driven like one resampler. The caller
// feeds the source (then zeros, past its end) whenever produce asks.
//
// Every stage is linear phase, so each one rings before time 0 in answer to
// a file that starts with sound, and the stage after it must see that
// ringing, not silence: a chain started at output K starts each stage as
// early as the next one reaches (the last at K, the one before it at the
// first input the last needs, and so on back), and only the first stage's
// input before the file's first frame is silence, which the chain feeds
// itself. Started at 0 that makes the first frames exact; started anywhere
// else, it gives the same bits a pass from 0 gives there (with the FFT
// low-pass's transforms on a grid fixed at open), which is what lets a
// conversion run in independent pieces.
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
  std::int64_t leadingZeros = 0;  // silence before the file still to feed the first stage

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
  // Positions the chain to produce outputs from index `first` (0 or more)
  // on; returns the first source frame to feed (at least 0: what the first
  // stage needs before the file, the chain feeds as silence itself).
  [[nodiscard]] std::int64_t start(std::int64_t first);
  // start(0), for a new conversion: the source is fed from frame 0.
  void rewind() { static_cast<void>(start(0)); }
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
  // start, firstInputFor and inputReach).
  template <typename Chain, typename Op>
  static decltype(auto) withStage(Chain& chain, int s, Op&& op) {
    return s == chain.lowpassAt ? op(chain.lowpass) : op(chain.stage[s]);
  }
};

// Opens every stage of plan (at least one) for `channels` (1..8) planes.
// False when memory runs out.
template <typename T>
[[nodiscard]] bool openRateChain(RateChain<T>& chain, const RatePlan& plan, int channels);
