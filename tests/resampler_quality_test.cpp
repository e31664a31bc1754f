// The resampler's quality on generated signals, through the stages the
// converter plans, measured before the output is requantised (the target
// depth's own dither would hide the floor): each output is compared with
// the same signal synthesised at the target rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "convert/pcm_conversion_state.h"
#include "convert/precision.h"
#include "convert/rate_chain.h"
#include "tests/signal_measure.h"

namespace {

struct RateCase {
  std::uint32_t sourceRate;
  std::uint32_t targetRate;
  std::uint32_t bits;  // the target depth the filter is chosen for
  double floorDb;      // what everything but the wanted signal must stay under
};

// Runs a whole mono buffer through the stages the converter plans for this
// change, fed as the converter feeds them. halfWidthOut: how far (in input
// samples) the planned filters reach from an output, for the edges to skip.
template <typename T>
std::vector<double> resample(const std::vector<double>& input, const RateCase& c,
                             std::int64_t* halfWidthOut) {
  const RatePlan plan = planRateChange(c.sourceRate, c.targetRate, c.bits);
  RateChain<T> chain;
  EXPECT_TRUE(openRateChain(chain, plan, 1));
  const double reach = chain.reach(c.sourceRate, plan);
  *halfWidthOut = static_cast<std::int64_t>(std::ceil(reach));
  constexpr std::int64_t kFeed = kResamplerSlice;
  const auto frames = static_cast<std::int64_t>(input.size());
  const auto total = static_cast<std::int64_t>(scaledFrameCount(
      static_cast<std::uint64_t>(frames), c.targetRate / std::gcd(c.sourceRate, c.targetRate),
      c.sourceRate / std::gcd(c.sourceRate, c.targetRate)));
  std::vector<T> block(kFeed);
  std::vector<T> out(kResamplerSlice);
  std::vector<double> result;
  std::int64_t fed = 0;
  const auto read = [&](const T** planes) -> std::int64_t {
    const std::int64_t m = std::min(kFeed, frames - fed);
    for (std::int64_t i = 0; i < m; ++i) block[i] = static_cast<T>(input[fed + i]);
    planes[0] = block.data();
    fed += m;
    return m;
  };
  while (static_cast<std::int64_t>(result.size()) < total) {
    T* outPlane = out.data();
    const std::int64_t n = chain.pull(
        &outPlane, std::min(kResamplerSlice, total - static_cast<std::int64_t>(result.size())),
        read);
    if (n == 0) {
      ADD_FAILURE() << "feed refused";
      break;
    }
    result.insert(result.end(), out.begin(), out.begin() + n);
  }
  return result;
}

struct Measured {
  double errorDb;      // in-band tones and sweep: output minus ideal
  double stopbandDb;   // tones above the lower Nyquist frequency: what is left of them
  double worstGainDb;  // largest passband gain deviation, tones up to 0.95 of it
};

template <typename T>
Measured measure(const RateCase& c, double seconds) {
  const double lowNyquist = 0.5 * std::min(c.sourceRate, c.targetRate);
  const auto inFrames = static_cast<std::int64_t>(seconds * c.sourceRate);
  Measured m{};
  std::int64_t halfWidth = 0;

  // Passband: five tones and a sweep up to 0.9 of the lower Nyquist frequency.
  ToneSet band;
  const double fractions[] = {0.013, 0.21, 0.47, 0.71, 0.9};
  for (int i = 0; i < 5; ++i) band.tones.push_back({fractions[i] * lowNyquist, 0.15, 0.3 * i});
  band.sweepStartHz = 0.02 * lowNyquist;
  band.sweepEndHz = 0.9 * lowNyquist;
  band.sweepSeconds = seconds;
  band.sweepAmplitude = 0.15;
  const std::vector<double> out = resample<T>(band.render(c.sourceRate, inFrames), c, &halfWidth);
  const std::vector<double> ideal =
      band.render(c.targetRate, static_cast<std::int64_t>(out.size()));
  // The input starts and stops abruptly; measure where the filter sees
  // only the steady signal.
  const auto edge = static_cast<std::int64_t>(
                        std::ceil(static_cast<double>(halfWidth) * c.targetRate / c.sourceRate)) +
                    4;
  const auto outFrames = static_cast<std::int64_t>(out.size());
  m.errorDb = rmsDb(out, ideal, edge, outFrames - edge);

  // Stopband: what a downsampler leaves of tones between the target's
  // Nyquist frequency and the source's (an upsampler's images are part of
  // the error above).
  m.stopbandDb = -1000;
  if (c.targetRate < c.sourceRate) {
    ToneSet high;
    high.sweepStartHz = 1.005 * lowNyquist;
    high.sweepEndHz = 0.995 * 0.5 * c.sourceRate;
    high.sweepSeconds = seconds;
    high.sweepAmplitude = 0.5;
    high.tones.push_back({1.002 * lowNyquist, 0.5, 0.0});
    const std::vector<double> rejected =
        resample<T>(high.render(c.sourceRate, inFrames), c, &halfWidth);
    m.stopbandDb = rmsDb(rejected, {}, edge, outFrames - edge);
  }

  // Passband flatness, one tone at a time.
  m.worstGainDb = 0;
  for (double fraction : {0.02, 0.5, 0.9, 0.95}) {
    ToneSet one;
    one.tones.push_back({fraction * lowNyquist, 0.9, 0.1});
    const std::vector<double> y = resample<T>(one.render(c.sourceRate, inFrames), c, &halfWidth);
    const std::vector<double> want = one.render(c.targetRate, static_cast<std::int64_t>(y.size()));
    const double hz = fraction * lowNyquist;
    const double gain = std::abs(dftBin(y, c.targetRate, hz, edge, outFrames - edge)) /
                        std::abs(dftBin(want, c.targetRate, hz, edge, outFrames - edge));
    const double db = 20 * std::log10(gain);
    if (std::abs(db) > std::abs(m.worstGainDb)) m.worstGainDb = db;
  }
  std::printf("%7u -> %7u, %2u-bit filter: error %.1f dB, passband %+.5f dB", c.sourceRate,
              c.targetRate, c.bits, m.errorDb, m.worstGainDb);
  if (c.targetRate < c.sourceRate) std::printf(", stopband %.1f dB", m.stopbandDb);
  std::printf("\n");
  return m;
}

// Each case is measured in the arithmetic the converter chooses for it.
void checkCases(const std::vector<RateCase>& cases, double seconds) {
  for (const RateCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.sourceRate << " -> " << c.targetRate << ", " << c.bits << " bits");
    const Measured m = computesInFloat(c.sourceRate, c.targetRate, c.bits)
                           ? measure<float>(c, seconds)
                           : measure<double>(c, seconds);
    EXPECT_LT(m.errorDb, -c.floorDb);
    EXPECT_LT(m.stopbandDb, -c.floorDb);
    EXPECT_LT(std::abs(m.worstGainDb), 0.01);
  }
}

}  // namespace

TEST(ResamplerQuality, SixteenBitTargetsKeepEverythingElse140dBDown) {
  checkCases({{44100, 48000, 16, 140},
              {48000, 44100, 16, 140},
              {50700, 44100, 16, 140},
              {22050, 8000, 16, 140},
              {8000, 44100, 16, 140},
              {96000, 44100, 16, 140},
              {44100, 22050, 16, 140},
              {44100, 44101, 16, 140},
              {999983, 1000003, 16, 140}},
             0.25);
}

TEST(ResamplerQuality, EightBitTargetsKeepEverythingElse100dBDown) {
  checkCases({{44100, 22050, 8, 100}, {22050, 44100, 8, 100}, {48000, 11025, 8, 100}}, 0.25);
}

TEST(ResamplerQuality, DeepTargetsKeepEverythingElse170dBDown) {
  checkCases({{44100, 48000, 24, 170},
              {48000, 44100, 24, 170},
              {50700, 44100, 24, 170},
              {8000, 44100, 24, 170},
              {96000, 48000, 24, 170},
              {96000, 44100, 32, 170},
              {44100, 44101, 24, 170},
              {999983, 1000003, 32, 170}},
             0.25);
}

TEST(ResamplerQuality, RatioLimitsKeepTheFloor) {
  // 1/256 and 256, long enough for a few hundred outputs clear of the edges
  // at the lower rate.
  checkCases({{25600, 100, 16, 140}}, 14.0);
  // An odd source rate far above the target: brought to 64000 Hz first,
  // then halved.
  checkCases({{127999, 1000, 16, 140}}, 2.5);
  checkCases({{100, 25600, 16, 140}}, 14.0);
}
