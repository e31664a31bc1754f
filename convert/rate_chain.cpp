#include "convert/rate_chain.h"

#include <algorithm>

namespace {

// Opens one stage of a chain as the kind of filter its plan names; the FFT
// low-pass places its transforms' grid at firstOutput.
template <typename T>
bool openStage(typename RateChain<T>::Stage& stage, const LowpassStagePlan& plan, int channels,
               std::int64_t firstOutput) {
  return openFftLowpass(stage.template emplace<FftLowpass<T>>(), plan.filter, plan.keptShare,
                        static_cast<int>(plan.ratio.downFactor),
                        static_cast<int>(plan.ratio.upFactor), channels, kResamplerSlice,
                        plan.singlePrecision, firstOutput);
}

template <typename T>
bool openStage(typename RateChain<T>::Stage& stage, const PolyphaseStagePlan& plan, int channels,
               std::int64_t /*firstOutput*/) {
  return openResampler(stage.template emplace<Resampler<T>>(), plan.ratio.upFactor,
                       plan.ratio.downFactor, channels, kResamplerSlice, plan.filter);
}

}  // namespace

template <typename T>
bool openRateChain(RateChain<T>& chain, const RatePlan& plan, int channels) {
  chain.stages = plan.stages;
  // From the last stage back, so that each knows the first of its outputs
  // a pass from the chain's output 0 asks of it: the FFT low-pass places
  // its transforms' grid there.
  std::int64_t firstOutput = 0;
  for (int s = plan.stages - 1; s >= 0; --s) {
    const bool opened = std::visit(
        [&](const auto& planned) {
          return openStage<T>(chain.stage[s], planned, channels, firstOutput);
        },
        plan.stage[s]);
    if (!opened) return false;
    firstOutput = chain.withStage(s, [&](const auto& st) { return st.firstInputFor(firstOutput); });
  }
  chain.rewind();
  return true;
}

template <typename T>
std::int64_t RateChain<T>::start(std::int64_t first) {
  std::int64_t k = first;
  for (int s = stages - 1; s >= 0; --s) k = withStage(s, [k](auto& st) { return st.start(k); });
  leadingZeros = k < 0 ? -k : 0;
  return k < 0 ? 0 : k;
}

template <typename T>
double RateChain<T>::reach(double sourceRate, const RatePlan& plan) const {
  double total = 0;
  double rate = sourceRate;
  for (int s = 0; s < stages; ++s) {
    const double samples = withStage(s, [](const auto& st) { return st.inputReach(); });
    total += samples * sourceRate / rate;
    const StageRatio ratio = stageRatio(plan.stage[s]);
    rate = rate * static_cast<double>(ratio.upFactor) / static_cast<double>(ratio.downFactor);
  }
  return total;
}

template <typename T>
std::int64_t RateChain<T>::produce(T* const* out, std::int64_t maxCount) {
  const int last = stages - 1;
  for (;;) {
    const std::int64_t n = withStage(last, [&](auto& st) { return st.produce(out, maxCount); });
    if (n > 0) return n;
    // Stage s has run dry: feed it from the nearest earlier stage that can
    // still produce (each goes on producing its tail from the zeros fed
    // after the input's end). A stage is fed only once it has run dry,
    // which keeps every feed within its window.
    int s = last;
    for (; s > 0; --s) {
      // Each stage hands its outputs over where it computed them: the FFT
      // low-pass in its own buffer, which stage s copies, the resampler
      // straight into stage s's window. -1: a feed refused.
      const std::int64_t m = withStage(s - 1, [&](auto& from) -> std::int64_t {
        if constexpr (requires(const T** planes) {
                        from.produceInPlace(planes, kResamplerSlice);
                      }) {
          const T* planes[kMaxChannels];
          const std::int64_t made = from.produceInPlace(planes, kResamplerSlice);
          if (made > 0 && !feedAt(s, planes, made)) return -1;
          return made;
        } else {
          T* space[kMaxChannels];
          if (!withStage(s, [&](auto& to) { return to.feedSpace(kResamplerSlice, space); }))
            return -1;
          const std::int64_t made = from.produce(space, kResamplerSlice);
          withStage(s, [made](auto& to) { to.fed(made); });
          return made;
        }
      });
      if (m < 0) return 0;
      if (m > 0) break;
    }
    if (s > 0) continue;
    // The first stage has run dry: the silence before the file that it
    // still needs, then the caller's input.
    if (leadingZeros == 0) return 0;
    const std::int64_t zeros = std::min(leadingZeros, kResamplerSlice);
    if (!withStage(0, [zeros](auto& st) { return st.feedSilence(zeros); })) return 0;
    leadingZeros -= zeros;
  }
}

template struct RateChain<float>;
template struct RateChain<double>;
template bool openRateChain<float>(RateChain<float>&, const RatePlan&, int);
template bool openRateChain<double>(RateChain<double>&, const RatePlan&, int);
