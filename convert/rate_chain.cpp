#include "convert/rate_chain.h"

#include <algorithm>
#include <new>

template <typename T>
bool openRateChain(RateChain<T>& chain, const RatePlan& plan, int channels) {
  chain.stages = plan.stages;
  chain.lowpassAt = -1;
  for (int s = 0; s < plan.stages; ++s) {
    const RateStage& rate = plan.stage[s];
    if (rate.fftLowpass) {
      chain.lowpassAt = s;
      if (!openFftLowpass(chain.lowpass, rate.filter, rate.lowpassScale,
                          static_cast<int>(rate.downFactor), static_cast<int>(rate.upFactor),
                          channels, kResamplerChunk, rate.singlePrecision))
        return false;
      continue;
    }
    if (!openResampler(chain.stage[s], rate.upFactor, rate.downFactor, channels, kResamplerChunk,
                       rate.filter))
      return false;
  }
  try {
    chain.between.assign(static_cast<std::size_t>(channels * kResamplerChunk), T(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int c = 0; c < channels; ++c)
    chain.betweenPlanes[c] = chain.between.data() + c * kResamplerChunk;
  if (chain.lowpassAt >= 0) {
    // The low-pass's transforms are placed where a pass from output 0
    // starts it (rounded down to an even window position, which halving
    // and doubling need); every later start keeps to that grid.
    std::int64_t k = 0;
    for (int s = chain.stages - 1; s > chain.lowpassAt; --s) k = chain.stage[s].firstInputFor(k);
    const std::int64_t position = k * chain.lowpass.decimation;
    chain.lowpass.gridOrigin = position - (position % 2 != 0 ? 1 : 0);
  }
  chain.rewind();
  return true;
}

template <typename T>
std::int64_t RateChain<T>::start(std::int64_t first) {
  std::int64_t k = first;
  for (int s = stages - 1; s >= 0; --s)
    k = withStage(*this, s, [k](auto& st) { return st.start(k); });
  leadingZeros = k < 0 ? -k : 0;
  return k < 0 ? 0 : k;
}

template <typename T>
double RateChain<T>::reach(double sourceRate, const RatePlan& plan) const {
  double total = 0;
  double rate = sourceRate;
  for (int s = 0; s < stages; ++s) {
    const double samples = withStage(*this, s, [](const auto& st) { return st.inputReach(); });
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
    const std::int64_t n = produceAt(last, out, maxCount);
    if (n > 0) return n;
    // Stage s has run dry: feed it from the nearest earlier stage that can
    // still produce (each goes on producing its tail from the zeros fed
    // after the input's end). A stage is fed only once it has run dry,
    // which keeps every feed within its window.
    int s = last;
    for (; s > 0; --s) {
      // The FFT low-pass hands its outputs over where it computed them.
      const T* from[kMaxChannels];
      std::int64_t m = 0;
      if (s - 1 == lowpassAt) {
        m = lowpass.produceInPlace(from, kResamplerChunk);
      } else {
        m = produceAt(s - 1, betweenPlanes, kResamplerChunk);
        std::copy_n(betweenPlanes, kMaxChannels, from);
      }
      if (m > 0) {
        if (!feedAt(s, from, m)) return 0;
        break;
      }
    }
    if (s > 0) continue;
    // The first stage has run dry: the silence before the file that it
    // still needs, then the caller's input.
    if (leadingZeros == 0) return 0;
    const std::int64_t zeros = std::min(leadingZeros, kResamplerChunk);
    if (!feedSilence(zeros)) return 0;
    leadingZeros -= zeros;
  }
}

template struct RateChain<float>;
template struct RateChain<double>;
template bool openRateChain<float>(RateChain<float>&, const RatePlan&, int);
template bool openRateChain<double>(RateChain<double>&, const RatePlan&, int);
