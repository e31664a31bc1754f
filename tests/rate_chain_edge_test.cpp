// Two properties of the chain of resampler stages that hold whatever its
// shape, checked over one table of every shape the planner makes (each
// shape first checked to be the plan its name says):
//  - the edges: output k is the signal at time k / target rate with silence
//    outside the file, so a file and the same file with silence before it
//    (or after it) give the same outputs where they overlap, to the
//    precision of the arithmetic;
//  - the cuts: the outputs are the same bits however the input is fed,
//    however many outputs are asked for at a time, and wherever the chain
//    is started (a conversion in pieces starts it at each piece's first
//    output).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "convert/pcm_conversion_state.h"
#include "convert/precision.h"
#include "convert/rate_chain.h"
#include "tests/memory_conversion.h"
#include "tests/noise.h"
#include "tests/wave_bytes.h"

namespace {

struct Shape {
  const char* name;
  std::uint32_t sourceRate, targetRate;
  // The stages planned, as DESIGN.md's table of the rate chain gives them:
  // L for the FFT low-pass, P for a polyphase stage, each with its ratio.
  const char* stages;
};

// Every kind of plan rate_plan.h makes.
const Shape kShapes[] = {
    {"FFT doubling, then polyphase up", 8000, 44100, "L2/1 P441/160"},
    {"FFT doubling, then polyphase up (4x)", 11025, 44100, "L2/1 P2/1"},
    {"FFT doubling, then polyphase up (1.09x)", 44100, 48000, "L2/1 P80/147"},
    {"FFT doubling alone", 22050, 44100, "L2/1"},
    {"FFT doubling, then polyphase down (1.09x)", 48000, 44100, "L2/1 P147/320"},
    {"FFT low-pass, then polyphase down (1.45x)", 64000, 44100, "L1/1 P441/640"},
    {"FFT low-pass, then polyphase down (2.2x)", 96000, 44100, "L1/1 P147/320"},
    {"halvings, then FFT low-pass and polyphase", 192000, 22050, "P1/2 P1/2 L1/1 P147/320"},
    {"odd rate brought to a power of two, then halvings", 127999, 1000,
     "P32000/127999 P1/2 P1/2 P1/2 P1/2 L1/2"},
    {"exact 2:1 by the FFT low-pass", 44100, 22050, "L1/2"},
    {"exact polyphase table near 1", 44100, 44000, "P440/441"},
    {"cubic-interpolated polyphase table near 1", 44100, 44101, "P44101/44100"},
    {"upper ratio limit", 100, 25600, "L2/1 P128/1"},
    {"lower ratio limit", 25600, 100, "P1/2 P1/2 P1/2 P1/2 P1/2 P1/2 P1/2 L1/2"},
    {"large upsampling", 1000, 256000, "L2/1 P128/1"},
};

// Named in a failing test's parameter.
void PrintTo(const Shape& s, std::ostream* out) {
  *out << s.name;
}

// Target depths choose the filters and the precision: 16 bits compute in
// float (but in double for falls of more than 8), 24 bits in double.
constexpr std::uint32_t kDepths[] = {16, 24};

using Planes = std::vector<std::vector<double>>;

// How the work is cut: feeds of `feed` samples and asks for `ask` outputs,
// or, with a seed, sizes drawn anew from 1 up to those for every call.
struct Cuts {
  std::int64_t feed = kResamplerSlice;
  std::int64_t ask = kResamplerSlice;
  std::uint32_t seed = 0;
  Noise draws{seed};

  std::int64_t next(std::int64_t most) {
    if (seed == 0) return most;
    return 1 + static_cast<std::int64_t>(draws.next() >> 8) % most;
  }
};

std::int64_t outputFrames(const Shape& s, std::int64_t frames) {
  const std::uint64_t g = std::gcd(s.sourceRate, s.targetRate);
  return static_cast<std::int64_t>(
      scaledFrameCount(static_cast<std::uint64_t>(frames), s.targetRate / g, s.sourceRate / g));
}

// The chain of this shape run over `input` as the converter runs it (fed
// only when it asks, silence after the end), outputs from `first` on kept
// real-valued.
template <typename T>
Planes runChain(const Shape& s, std::uint32_t bits, const Planes& input, Cuts cuts,
                std::int64_t first) {
  const auto channels = static_cast<int>(input.size());
  RateChain<T> chain;
  EXPECT_TRUE(openRateChain(chain, planRateChange(s.sourceRate, s.targetRate, bits), channels));
  std::int64_t fed = chain.start(first);
  const auto frames = static_cast<std::int64_t>(input[0].size());
  const std::int64_t total = outputFrames(s, frames) - first;
  std::vector<std::vector<T>> in(channels), out(channels, std::vector<T>(total));
  for (int c = 0; c < channels; ++c) in[c].assign(input[c].begin(), input[c].end());
  const auto read = [&](const T** planes) -> std::int64_t {
    const std::int64_t m = std::min(cuts.next(cuts.feed), frames - fed);
    for (int c = 0; c < channels; ++c) planes[c] = in[c].data() + fed;
    fed += m;
    return m;
  };
  for (std::int64_t produced = 0; produced < total;) {
    T* outPlanes[kMaxChannels];
    for (int c = 0; c < channels; ++c) outPlanes[c] = out[c].data() + produced;
    const std::int64_t n =
        chain.pull(outPlanes, std::min(cuts.next(cuts.ask), total - produced), read);
    if (n == 0) {
      ADD_FAILURE() << "feed refused";
      break;
    }
    produced += n;
  }
  Planes result(channels);
  for (int c = 0; c < channels; ++c) result[c].assign(out[c].begin(), out[c].end());
  return result;
}

Planes run(const Shape& s, std::uint32_t bits, const Planes& input, Cuts cuts = {},
           std::int64_t first = 0) {
  const bool single = computesInFloat(s.sourceRate, s.targetRate, bits);
  return single ? runChain<float>(s, bits, input, cuts, first)
                : runChain<double>(s, bits, input, cuts, first);
}

bool sameBits(const Planes& a, const Planes& b, std::int64_t shift) {
  for (std::size_t c = 0; c < a.size(); ++c)
    if (b[c].size() + shift != a[c].size() ||
        std::memcmp(a[c].data() + shift, b[c].data(), b[c].size() * sizeof(double)) != 0)
      return false;
  return true;
}

// A file that starts and ends with sound at full level: an impulse on its
// first and last frame over a cosine at a fifth of the lower Nyquist
// frequency that peaks on the first; each channel its own phase.
Planes loudFile(const Shape& s, int channels, std::int64_t frames) {
  const double hz = 0.1 * std::min(s.sourceRate, s.targetRate);
  Planes planes(channels, std::vector<double>(frames));
  for (int c = 0; c < channels; ++c) {
    for (std::int64_t i = 0; i < frames; ++i)
      planes[c][i] =
          0.45 *
          std::cos(2 * std::numbers::pi * hz * static_cast<double>(i) / s.sourceRate + c * 0.7);
    planes[c][0] += 0.5;
    planes[c][frames - 1] -= 0.5;
  }
  return planes;
}

Planes withSilence(const Planes& planes, std::int64_t before, std::int64_t after) {
  Planes out;
  for (const auto& p : planes) {
    std::vector<double> q(before, 0.0);
    q.insert(q.end(), p.begin(), p.end());
    q.resize(q.size() + after, 0.0);
    out.push_back(q);
  }
  return out;
}

// Largest |a[k] - b[k + shift]| over a's outputs.
double largestDifference(const Planes& a, const Planes& b, std::int64_t shift) {
  double worst = 0;
  for (std::size_t c = 0; c < a.size(); ++c)
    for (std::size_t k = 0; k < a[c].size(); ++k)
      worst = std::max(worst, std::abs(a[c][k] - b[c][k + shift]));
  return worst;
}

std::int64_t framesFor(const Shape& s) {
  // Long enough for several slices at either rate.
  return std::max<std::int64_t>(5000, 6000LL * s.sourceRate / s.targetRate);
}

// Each property is a test per shape, so that the shapes run side by side.
class RateChainShape : public ::testing::TestWithParam<Shape> {
 protected:
  // Runs check(shape, bits, channels) for every target depth and channel
  // count from one to three, each under a trace that names it.
  template <typename Check>
  void forEveryCase(Check check) {
    const Shape& s = GetParam();
    for (std::uint32_t bits : kDepths) {
      for (int channels : {1, 2, 3}) {
        SCOPED_TRACE(::testing::Message()
                     << s.name << ": " << s.sourceRate << " -> " << s.targetRate << ", " << bits
                     << " bits, " << channels << " channels");
        check(s, bits, channels);
      }
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Plans, RateChainShape, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::to_string(info.param.sourceRate) + "to" +
                                  std::to_string(info.param.targetRate);
                         });

// A plan's stages in the notation of Shape::stages.
std::string stagesOf(const RatePlan& plan) {
  std::ostringstream text;
  for (int s = 0; s < plan.stages; ++s) {
    const StageRatio ratio = stageRatio(plan.stage[s]);
    text << (s > 0 ? " " : "")
         << (std::holds_alternative<LowpassStagePlan>(plan.stage[s]) ? "L" : "P") << ratio.upFactor
         << "/" << ratio.downFactor;
  }
  return text.str();
}

}  // namespace

TEST(RatePlan, EveryShapeIsThePlanItsNameSays) {
  for (const Shape& s : kShapes)
    for (const std::uint32_t bits : {8u, 16u, 24u, 32u})
      EXPECT_EQ(stagesOf(planRateChange(s.sourceRate, s.targetRate, bits)), s.stages)
          << s.name << ", " << bits << " bits";
}

TEST_P(RateChainShape, SilenceBeforeOrAfterTheFileChangesNoOutputItOverlaps) {
  forEveryCase([](const Shape& s, std::uint32_t bits, int channels) {
    const std::int64_t frames = framesFor(s);
    const Planes file = loudFile(s, channels, frames);
    // Silence of a whole number of output frames, longer than any
    // filter reaches (an 8 ms filter at the lower rate, many times).
    const std::uint64_t step = s.sourceRate / std::gcd(s.sourceRate, s.targetRate);
    const std::uint64_t wanted = std::max<std::uint64_t>(
        s.sourceRate / 20, 40ULL * s.sourceRate / std::min(s.sourceRate, s.targetRate));
    const auto silence = static_cast<std::int64_t>((wanted + step - 1) / step * step);
    const std::int64_t shift = outputFrames(s, silence);
    const Planes plain = run(s, bits, file);
    const Planes early = run(s, bits, withSilence(file, silence, 0));
    const Planes late = run(s, bits, withSilence(file, 0, silence));
    // The precision of the chain: float transforms and sums round some
    // 130 dB under full scale (3e-7 measured), double ones near 1e-15.
    const bool single = computesInFloat(s.sourceRate, s.targetRate, bits);
    const double tolerance = single ? 1e-6 : 1e-13;
    EXPECT_LT(largestDifference(plain, early, shift), tolerance) << "start";
    EXPECT_LT(largestDifference(plain, late, 0), tolerance) << "end";
  });
}

TEST_P(RateChainShape, OutputsAreTheSameBitsHoweverTheWorkIsCut) {
  const Cuts cuts[] = {{kResamplerSlice, 1, 0},
                       {1, kResamplerSlice, 0},
                       {7, 13, 0},
                       {kResamplerSlice, kResamplerSlice, 17},
                       {300, 64, 29},
                       {3, 5, 31}};
  forEveryCase([&cuts](const Shape& s, std::uint32_t bits, int channels) {
    const Planes file = loudFile(s, channels, framesFor(s));
    const Planes whole = run(s, bits, file);
    for (const Cuts& cut : cuts) {
      EXPECT_TRUE(sameBits(whole, run(s, bits, file, cut), 0))
          << "feeds up to " << cut.feed << ", asks up to " << cut.ask
          << (cut.seed != 0 ? ", drawn" : "");
    }
  });
}

TEST_P(RateChainShape, AChainStartedAnywhereGivesTheBitsOfAPassFromTheStart) {
  forEveryCase([](const Shape& s, std::uint32_t bits, int channels) {
    const Planes file = loudFile(s, channels, framesFor(s));
    const Planes whole = run(s, bits, file);
    const auto total = static_cast<std::int64_t>(whole[0].size());
    for (std::int64_t first :
         {std::int64_t{1}, std::int64_t{7}, total / 3, total / 2 + 1, total - 2049, total - 1}) {
      if (first <= 0) continue;
      EXPECT_TRUE(sameBits(whole, run(s, bits, file, {}, first), first))
          << "started at output " << first << " of " << total;
    }
  });
}

namespace {

// Interleaved 32-bit little-endian frames of `channels` channels.
std::vector<std::uint8_t> bytes32(const Planes& planes) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < planes[0].size(); ++i)
    for (const auto& plane : planes) {
      const auto v = static_cast<std::uint32_t>(
          static_cast<std::int32_t>(std::lround(plane[i] * 2147483647.0)));
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    }
  return bytes;
}

std::vector<std::int32_t> convert32(const PcmFormat& source, const PcmFormat& target,
                                    const std::vector<std::uint8_t>& bytes) {
  MemoryConversion c(source, target, bytes);
  EXPECT_TRUE(c.ready);
  EXPECT_TRUE(c.convertWhole());
  std::vector<std::int32_t> values(c.out.size() / 4);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = wave_test::le32(c.out.data() + 4 * i);
  return values;
}

}  // namespace

TEST(RateChainEdges, ThroughTheConversionWithMixingAndRoutingAtBothEnds) {
  // The same property through the whole conversion at 32 bits, where the
  // chain's rounding lies far under a step: six channels mixed down to two
  // and mono routed to two, the file against itself after and before
  // silence, compared as integers.
  struct Case {
    Shape shape;
    std::uint32_t sourceChannels, targetChannels;
  };
  const Case cases[] = {{{"mixed down", 48000, 44100, "L1/1 P147/160"}, 6, 2},
                        {{"routed", 8000, 44100, "L2/1 P441/160"}, 1, 2},
                        {{"mixed to mono", 96000, 22050, "P1/2 L1/1 P147/320"}, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.name);
    const Shape& s = c.shape;
    const Planes file = loudFile(s, static_cast<int>(c.sourceChannels), framesFor(s));
    const std::uint64_t step = s.sourceRate / std::gcd(s.sourceRate, s.targetRate);
    const auto silence = static_cast<std::int64_t>((s.sourceRate / 20 + step - 1) / step * step);
    const auto shift = static_cast<std::size_t>(outputFrames(s, silence) * c.targetChannels);
    const PcmFormat source{s.sourceRate, 32, c.sourceChannels};
    const PcmFormat target{s.targetRate, 32, c.targetChannels};
    const std::vector<std::int32_t> plain = convert32(source, target, bytes32(file));
    const std::vector<std::int32_t> early =
        convert32(source, target, bytes32(withSilence(file, silence, 0)));
    const std::vector<std::int32_t> late =
        convert32(source, target, bytes32(withSilence(file, 0, silence)));
    ASSERT_EQ(early.size(), plain.size() + shift);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), early.begin() + shift)) << "start";
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), late.begin())) << "end";
  }
}
