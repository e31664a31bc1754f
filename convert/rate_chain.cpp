#include "convert/rate_chain.h"

#include <algorithm>
#include <new>

template <typename T>
bool openRateChain(RateChain<T>& chain, const RatePlan& plan, int channels) {
  chain.stages = plan.stages;
  // From the last stage back, so that each knows the first of its outputs
  // a pass from the chain's output 0 asks of it: the FFT low-pass places
  // its transforms' grid there.
  std::int64_t firstOutput = 0;
  for (int s = plan.stages - 1; s >= 0; --s) {
    const StagePlan& rate = plan.stage[s];
    bool opened = false;
    if (rate.fftLowpass) {
      auto& lowpass = chain.stage[s].template emplace<FftLowpass<T>>();
      opened = openFftLowpass(lowpass, rate.filter, rate.lowpassScale,
                              static_cast<int>(rate.downFactor), static_cast<int>(rate.upFactor),
                              channels, kResamplerSlice, rate.singlePrecision, firstOutput);
    } else {
      auto& resampler = chain.stage[s].template emplace<Resampler<T>>();
      opened = openResampler(resampler, rate.upFactor, rate.downFactor, channels, kResamplerSlice,
                             rate.filter);
    }
    if (!opened) return false;
    firstOutput = chain.withStage(s, [&](const auto& st) { return st.firstInputFor(firstOutput); });
  }
  try {
    chain.between.assign(static_cast<std::size_t>(channels * kResamplerSlice), T(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int c = 0; c < channels; ++c)
    chain.betweenPlanes[c] = chain.between.data() + c * kResamplerSlice;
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
    rate = rate * static_cast<double>(plan.stage[s].upFactor) /
           static_cast<double>(plan.stage[s].downFactor);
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
      const T* from[kMaxChannels];
      const std::int64_t m = withStage(s - 1, [&](auto& st) -> std::int64_t {
        // A stage that keeps its outputs hands them over where it
        // computed them.
        if constexpr (requires { st.produceInPlace(from, kResamplerSlice); }) {
          return st.produceInPlace(from, kResamplerSlice);
        } else {
          std::copy_n(betweenPlanes, kMaxChannels, from);
          return st.produce(betweenPlanes, kResamplerSlice);
        }
      });
      if (m > 0) {
        if (!feedAt(s, from, m)) return 0;
        break;
      }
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
