// A sampling-rate change as planned by rate_plan.h: its stages chained,
// each feeding the next, driven like one stage. pull asks the caller for
// the source whenever the first stage runs dry, and feeds zeros past its
// end.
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

#include <concepts>
#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

#include "convert/channel_mix.h"
#include "convert/fft_lowpass.h"
#include "convert/rate_plan.h"
#include "convert/resampler.h"

// What the chain asks of each of its stages, whichever kind: fed input
// (copied in, zeros, or computed in place by the stage before), only once
// produce has returned 0, it turns it into outputs at its own rate, from
// any output index start names on.
template <typename S, typename T>
concept RateStage = requires(S& stage, const S& seen, const T* const* planes, T* const* out,
                             T** space, std::int64_t n) {
  { stage.feed(planes, n) } -> std::same_as<bool>;
  { stage.feedSilence(n) } -> std::same_as<bool>;
  { stage.feedSpace(n, space) } -> std::same_as<bool>;
  stage.fed(n);
  { stage.produce(out, n) } -> std::same_as<std::int64_t>;
  { stage.start(n) } -> std::same_as<std::int64_t>;
  { seen.firstInputFor(n) } -> std::same_as<std::int64_t>;
  { seen.inputReach() } -> std::same_as<double>;
};

static_assert(RateStage<Resampler<float>, float> && RateStage<Resampler<double>, double>);
static_assert(RateStage<FftLowpass<float>, float> && RateStage<FftLowpass<double>, double>);

template <typename T>
struct RateChain {
  // One stage of either kind.
  using Stage = std::variant<Resampler<T>, FftLowpass<T>>;

  int stages = 0;
  Stage stage[kMaxRateStages];
  std::int64_t leadingZeros = 0;  // silence before the file still to feed the first stage

  // Up to maxCount (1 to kResamplerSlice) outputs per channel into out[c].
  // Whenever the first stage runs dry the chain feeds it: the silence
  // before the file it still needs, then what read(planes) gives (it
  // points planes[c] at up to kResamplerSlice next source samples of
  // channel c and returns their count, 0 once the source has ended, below
  // 0 when the source cannot be had), then zeros, on which every stage
  // goes on producing its tail. Returns how many outputs the last stage
  // gave at once; 0 only when a stage refused a feed or read failed.
  // A read taking T* const* instead writes up to kResamplerSlice samples of
  // each channel itself, at space[c] in the first stage's window, which
  // saves copying them there.
  template <typename Read>
  [[nodiscard]] std::int64_t pull(T* const* out, std::int64_t maxCount, Read&& read) {
    for (;;) {
      const std::int64_t n = produce(out, maxCount);
      if (n > 0) return n;
      std::int64_t m = 0;
      if constexpr (std::is_invocable_r_v<std::int64_t, Read&, T* const*>) {
        T* space[kMaxChannels];
        if (!withStage(0, [&](auto& s) { return s.feedSpace(kResamplerSlice, space); })) return 0;
        m = read(static_cast<T* const*>(space));
        if (m > 0) withStage(0, [m](auto& s) { s.fed(m); });
      } else {
        const T* planes[kMaxChannels];
        m = read(planes);
        if (m > 0 && !feedAt(0, planes, m)) return 0;
      }
      if (m < 0) return 0;
      if (m == 0 && !withStage(0, [](auto& s) { return s.feedSilence(kResamplerSlice); })) return 0;
    }
  }
  // Positions the chain to produce outputs from index `first` (0 or more)
  // on; returns the first source frame read is to give (at least 0: what
  // the first stage needs before the file, the chain feeds as silence
  // itself).
  [[nodiscard]] std::int64_t start(std::int64_t first);
  // start(0), for a new conversion: the source is read from frame 0.
  void rewind() { static_cast<void>(start(0)); }
  // How far, in source samples, the filters of all stages reach from an
  // output: the span at either end of a buffer that the zeros outside it
  // influence.
  [[nodiscard]] double reach(double sourceRate, const RatePlan& plan) const;

  // Calls op with stage s as the kind it is.
  template <typename Op>
  decltype(auto) withStage(int s, Op&& op) {
    return std::visit(op, stage[s]);
  }
  template <typename Op>
  decltype(auto) withStage(int s, Op&& op) const {
    return std::visit(op, stage[s]);
  }

 private:
  // What pull has produced when the last stage gives nothing: 0, the
  // first stage then needing input.
  [[nodiscard]] std::int64_t produce(T* const* out, std::int64_t maxCount);
  [[nodiscard]] bool feedAt(int s, const T* const* planes, std::int64_t count) {
    return withStage(s, [&](auto& st) { return st.feed(planes, count); });
  }
};

// Opens every stage of plan (at least one) for `channels` (1..8) planes.
// False when memory runs out.
template <typename T>
[[nodiscard]] bool openRateChain(RateChain<T>& chain, const RatePlan& plan, int channels);
