// The requantiser's TPDF dither: a pure function of each sample's index in
// the file and of the file's seed, so that any cut of a conversion dithers
// exactly as one pass; triangular over (-1, 1) step, zero mean, and a
// requantising error of a quarter step squared whatever the signal; and a
// sequence of each file's own, so that two files' errors are unrelated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/pcm_stream.h"
#include "convert/sample_codec.h"
#include "convert/tpdf_dither.h"

namespace {

constexpr std::int64_t kCount = 1 << 20;
constexpr std::uint64_t kSeed = 0x0123456789ABCDEFull;
constexpr DitherKey kKey = ditherKeyOf(kSeed);

struct Moments {
  double mean = 0;
  double variance = 0;
};

Moments momentsOf(const std::vector<double>& values) {
  Moments m;
  for (double v : values) m.mean += v;
  m.mean /= static_cast<double>(values.size());
  for (double v : values) m.variance += (v - m.mean) * (v - m.mean);
  m.variance /= static_cast<double>(values.size());
  return m;
}

TEST(TpdfDither, AnyCutOfARangeGivesTheSameValues) {
  // Starting points include the start of a file and the top of the index
  // range, cut lengths odd, single and longer than a vector of lanes.
  for (std::uint32_t first : {0u, 1u, 77777u, 0xFFFFF000u}) {
    std::vector<float> whole(5000);
    fillTpdfDither(first, static_cast<std::int64_t>(whole.size()), kKey, whole.data());
    for (std::int64_t cut : {1, 3, 7, 16, 255, 1023, 4999}) {
      std::vector<float> pieces(whole.size());
      for (std::int64_t at = 0; at < static_cast<std::int64_t>(pieces.size()); at += cut) {
        const std::int64_t n = std::min<std::int64_t>(cut, std::ssize(pieces) - at);
        fillTpdfDither(first + static_cast<std::uint32_t>(at), n, kKey, pieces.data() + at);
      }
      EXPECT_EQ(whole, pieces) << "first " << first << ", cut every " << cut;
    }
    std::vector<double> wide(whole.size());
    fillTpdfDither(first, std::ssize(wide), kKey, wide.data());
    for (std::size_t i = 0; i < whole.size(); ++i)
      ASSERT_EQ(wide[i], static_cast<double>(whole[i])) << "float and double differ at " << i;
  }
}

TEST(TpdfDither, IsTriangularOverOneStepEitherWayWithZeroMean) {
  for (std::uint32_t first : {0u, 123456789u}) {
    std::vector<double> d(kCount);
    fillTpdfDither(first, kCount, kKey, d.data());
    const Moments m = momentsOf(d);
    EXPECT_NEAR(m.mean, 0.0, 0.002);
    // Two uniform values of variance 1/12 each.
    EXPECT_NEAR(m.variance, 1.0 / 6.0, 0.002);
    // Density 1 - |x| on (-1, 1), in 16 bins.
    constexpr int kBins = 16;
    std::vector<double> counts(kBins, 0);
    for (double v : d) {
      ASSERT_GT(v, -1.0);
      ASSERT_LT(v, 1.0);
      counts[static_cast<std::size_t>((v + 1.0) / 2.0 * kBins)] += 1;
    }
    for (int b = 0; b < kBins; ++b) {
      const auto cdf = [](double x) {
        return x < 0 ? 0.5 * (1 + x) * (1 + x) : 1 - 0.5 * (1 - x) * (1 - x);
      };
      const double lo = -1.0 + 2.0 * b / kBins;
      const double want = (cdf(lo + 2.0 / kBins) - cdf(lo)) * kCount;
      EXPECT_NEAR(counts[static_cast<std::size_t>(b)], want, 0.05 * want) << "bin " << b;
    }
    // Neighbouring samples (the next channel, the same channel a frame or
    // two later) are uncorrelated.
    for (std::size_t lag : {1u, 2u, 6u, 8u}) {
      double sum = 0;
      for (std::size_t i = 0; i + lag < d.size(); ++i) sum += d[i] * d[i + lag];
      EXPECT_NEAR(sum / static_cast<double>(d.size()) / m.variance, 0.0, 0.01) << "lag " << lag;
    }
  }
}

// Planes of one stretch of frames for the encoder.
struct Planes {
  std::vector<std::vector<float>> values;
  std::vector<const float*> pointers;
  Planes(int channels, std::int64_t frames, double level) {
    for (int c = 0; c < channels; ++c) {
      std::vector<float> plane(static_cast<std::size_t>(frames));
      for (std::int64_t i = 0; i < frames; ++i)
        plane[static_cast<std::size_t>(i)] =
            static_cast<float>(level * std::sin(0.001 * static_cast<double>(i * (c + 1))));
      values.push_back(std::move(plane));
    }
    for (const auto& plane : values) pointers.push_back(plane.data());
  }
  [[nodiscard]] std::vector<const float*> from(std::int64_t frame) const {
    std::vector<const float*> p;
    for (const float* plane : pointers) p.push_back(plane + frame);
    return p;
  }
};

TEST(TpdfDither, AnEncoderCutIntoPiecesWritesTheSameBytes) {
  // Mono, stereo and a wider layout with a silent (undithered) channel, over
  // more frames than the encoder's inner stretch, cut at odd places.
  const struct {
    std::uint32_t bits;
    int channels;
    std::uint32_t undithered;
  } cases[] = {{8, 1, 0}, {8, 2, 0}, {16, 2, 0}, {16, 1, 0}, {8, 3, 4}, {16, 6, 0x3C}};
  constexpr std::int64_t kFrames = 1500;
  for (const auto& k : cases) {
    const EncodeFrames<float> encode = selectEncoder<float>(k.bits, true);
    ASSERT_NE(encode, nullptr);
    const Planes planes(k.channels, kFrames, 0.9);
    const std::int64_t frameBytes = k.channels * static_cast<std::int64_t>(k.bits / 8);
    // As if the block began 4321 frames into the file.
    constexpr std::int64_t kOffset = 4321;
    const auto firstSample = [&](std::int64_t frame) {
      return static_cast<std::uint32_t>((kOffset + frame) * k.channels);
    };
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(kFrames * frameBytes));
    encode(planes.from(0).data(), k.channels, kFrames, firstSample(0), k.undithered, kSeed,
           whole.data());
    for (std::int64_t cut : {1, 37, 255, 256, 257, 1000}) {
      std::vector<std::uint8_t> pieces(whole.size());
      for (std::int64_t at = 0; at < kFrames; at += cut) {
        const std::int64_t n = std::min(cut, kFrames - at);
        encode(planes.from(at).data(), k.channels, n, firstSample(at), k.undithered, kSeed,
               pieces.data() + at * frameBytes);
      }
      EXPECT_EQ(whole, pieces) << k.bits << " bits, " << k.channels << " channels, cut every "
                               << cut;
    }
  }
}

TEST(TpdfDither, RequantisingErrorIsAQuarterStepSquaredWithNoOffsetAtAnyLevel) {
  // Constant levels between steps, at and near a step and at a half step,
  // where plain rounding would err by a fixed amount.
  const EncodeFrames<float> encode = selectEncoder<float>(16, true);
  ASSERT_NE(encode, nullptr);
  for (double steps : {0.0, 0.25, 0.5, -0.75, 100.3, -2000.5}) {
    const std::vector<float> plane(kCount, static_cast<float>(steps / 32768.0));
    const float* planes[] = {plane.data()};
    std::vector<std::uint8_t> bytes(2 * kCount);
    encode(planes, 1, kCount, 0, 0, kSeed, bytes.data());
    std::vector<double> error(kCount);
    for (std::int64_t i = 0; i < kCount; ++i) {
      const auto v = static_cast<std::int16_t>(bytes[static_cast<std::size_t>(2 * i)] |
                                               bytes[static_cast<std::size_t>(2 * i + 1)] << 8);
      error[static_cast<std::size_t>(i)] = static_cast<double>(v) - steps;
    }
    const Moments m = momentsOf(error);
    EXPECT_NEAR(m.mean, 0.0, 0.003) << "level " << steps;
    EXPECT_NEAR(m.variance + m.mean * m.mean, 0.25, 0.003) << "level " << steps;
  }
}

// 24-bit mono noise of about `level` steps of 16 bits, little-endian.
std::vector<std::uint8_t> quietNoise(std::int64_t frames, double level, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes;
  for (std::int64_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const auto v = static_cast<std::int32_t>(
        std::lround((static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * level * 256.0));
    for (int b = 0; b < 3; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  }
  return bytes;
}

// Each 16-bit output sample's error against its 24-bit source sample, in
// steps of 16 bits.
std::vector<double> narrowingError(const std::vector<std::uint8_t>& source) {
  PcmStream stream;
  EXPECT_TRUE(openConversion(stream, {44100, 24, 1}, {44100, 16, 1}));
  std::vector<std::uint8_t> out(conversionOutputBytes(stream, source.size()));
  PcmBuffers buffers;
  buffers.source = source.data();
  buffers.sourceBytes = source.size();
  buffers.destination = out.data();
  buffers.destinationCapacity = out.size();
  EXPECT_TRUE(prepareConversion(stream, buffers));
  EXPECT_TRUE(runConversion(stream, buffers));
  closeConversion(stream);
  std::vector<double> error(out.size() / 2);
  for (std::size_t i = 0; i < error.size(); ++i) {
    const auto q = static_cast<std::int16_t>(out[2 * i] | out[2 * i + 1] << 8);
    const std::int32_t v =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(source[3 * i]) << 8 |
                                  static_cast<std::uint32_t>(source[3 * i + 1]) << 16 |
                                  static_cast<std::uint32_t>(source[3 * i + 2]) << 24) >>
        8;
    error[i] = static_cast<double>(q) - static_cast<double>(v) / 256.0;
  }
  return error;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const Moments ma = momentsOf(a), mb = momentsOf(b);
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - ma.mean) * (b[i] - mb.mean);
  return sum / static_cast<double>(a.size()) / std::sqrt(ma.variance * mb.variance);
}

TEST(TpdfDither, TwoFilesGetUnrelatedErrorsAndAFileAlwaysTheSame) {
  // Low-level noise (a few steps), where the dither is most of the error:
  // files mixed later must add their errors as independent noise.
  constexpr std::int64_t kFrames = 1 << 19;
  for (double level : {0.5, 4.0}) {
    const std::vector<std::uint8_t> a = quietNoise(kFrames, level, 1);
    const std::vector<std::uint8_t> b = quietNoise(kFrames, level, 2);
    std::vector<std::uint8_t> aChanged = a;
    aChanged[3 * 1000] ^= 1;  // one sample's lowest bit
    const std::vector<double> errorA = narrowingError(a);
    EXPECT_LT(std::abs(correlation(errorA, narrowingError(b))), 0.01) << "level " << level;
    EXPECT_LT(std::abs(correlation(errorA, narrowingError(aChanged))), 0.01) << "level " << level;
    EXPECT_EQ(errorA, narrowingError(a)) << "level " << level;
  }
}

}  // namespace
