// The requantiser's TPDF dither, flat and high-passed: a pure function of
// each sample's index in the file and of its key, so that any cut of a
// conversion dithers exactly as one pass; triangular over (-1, 1) step,
// zero mean, and a requantising error of a quarter step squared whatever
// the signal; high-passed within each channel where asked; and keys from
// the file's own blocks of samples (dither_blocks.h), so that two files'
// errors are unrelated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/dither_blocks.h"
#include "convert/kernels/kernel_dispatch.h"
#include "convert/pcm_conversion.h"
#include "convert/sample_codec.h"
#include "convert/tpdf_dither.h"
#include "tests/dither_sequence.h"
#include "tests/memory_conversion.h"
#include "tests/noise.h"

namespace {

// The fingerprint of the `bytes` bytes at data, added in one call.
std::uint64_t fingerprintOf(const std::uint8_t* data, std::uint64_t bytes) {
  SourceFingerprint print;
  print.add(data, bytes);
  return print.finish();
}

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

constexpr DitherShape kShapes[] = {DITHER_FLAT, DITHER_HIGH_PASS};

TEST(TpdfDither, AnyCutOfARangeGivesTheSameValues) {
  // Starting points include the start of a file and the top of the index
  // range, cut lengths odd, single and longer than a vector of lanes.
  for (DitherShape shape : kShapes) {
    for (std::uint32_t first : {0u, 1u, 77777u, 0xFFFFF000u}) {
      SCOPED_TRACE(::testing::Message() << "shape " << shape << ", first " << first);
      std::vector<float> whole(5000);
      fillTpdfDither(shape, first, std::ssize(whole), 2, kKey, whole.data());
      for (std::int64_t cut : {1, 3, 7, 16, 255, 1023, 4999}) {
        std::vector<float> pieces(whole.size());
        for (std::int64_t at = 0; at < std::ssize(pieces); at += cut) {
          const std::int64_t n = std::min<std::int64_t>(cut, std::ssize(pieces) - at);
          fillTpdfDither(shape, first + static_cast<std::uint32_t>(at), n, 2, kKey,
                         pieces.data() + at);
        }
        EXPECT_EQ(whole, pieces) << "cut every " << cut;
      }
      std::vector<double> wide(whole.size());
      fillTpdfDither(shape, first, std::ssize(wide), 2, kKey, wide.data());
      for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_EQ(wide[i], static_cast<double>(whole[i])) << "float and double differ at " << i;
    }
  }
}

TEST(TpdfDither, IsTriangularOverOneStepEitherWayWithZeroMean) {
  for (DitherShape shape : kShapes) {
    for (std::uint32_t first : {0u, 123456789u}) {
      SCOPED_TRACE(::testing::Message() << "shape " << shape << ", first " << first);
      std::vector<double> d(kCount);
      fillTpdfDither(shape, first, kCount, 2, kKey, d.data());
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
    }
  }
}

TEST(TpdfDither, IsWhiteOrHighPassedWithinEachChannelAndUnrelatedAcrossChannels) {
  // Flat: no sample correlates with another. High-passed: each channel's
  // dither is u(n) - u(n - 1), so a frame's dither correlates at -1/2 with
  // the same channel's a frame before and not at all with anything else
  // (other channels, two frames or more apart): its spectrum is 2 - 2
  // cos(w), none of it at 0 Hz.
  for (DitherShape shape : kShapes) {
    for (std::uint32_t channels : {1u, 2u, 6u}) {
      SCOPED_TRACE(::testing::Message() << "shape " << shape << ", " << channels << " channels");
      std::vector<double> d(kCount);
      fillTpdfDither(shape, 7u, kCount, channels, kKey, d.data());
      const Moments m = momentsOf(d);
      for (std::size_t lag = 1; lag <= 2 * channels + 1; ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < d.size(); ++i) sum += d[i] * d[i + lag];
        const double want = shape == DITHER_HIGH_PASS && lag == channels ? -0.5 : 0.0;
        EXPECT_NEAR(sum / static_cast<double>(d.size() - lag) / m.variance, want, 0.01)
            << "lag " << lag;
      }
      if (shape != DITHER_HIGH_PASS) continue;
      // A channel's dither summed over any run of frames telescopes to the
      // difference of two uniform values: within one step, however long.
      for (std::uint32_t c = 0; c < channels; ++c) {
        double sum = 0;
        for (std::size_t i = c; i < d.size(); i += channels) {
          sum += d[i];
          ASSERT_LT(std::abs(sum), 1.0) << "channel " << c << ", at " << i;
        }
      }
    }
  }
}

// Planes of one slice of frames for the encoder.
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
  // more frames than the encoder's inner slice, cut at odd places.
  const struct {
    std::uint32_t bits;
    int channels;
    std::uint32_t undithered;
    DitherShape shape;
  } cases[] = {{8, 1, 0, DITHER_FLAT},      {8, 2, 0, DITHER_HIGH_PASS},
               {16, 2, 0, DITHER_FLAT},     {16, 1, 0, DITHER_HIGH_PASS},
               {8, 3, 4, DITHER_HIGH_PASS}, {16, 6, 0x3C, DITHER_FLAT}};
  constexpr std::int64_t kFrames = 1500;
  for (const auto& k : cases) {
    const EncodeFrames<float> encode = selectEncoder<float>(k.bits, k.shape);
    ASSERT_NE(encode, nullptr);
    const Planes planes(k.channels, kFrames, 0.9);
    const std::int64_t frameBytes = k.channels * static_cast<std::int64_t>(k.bits / 8);
    // As if the slice began 4321 frames into the file.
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
  for (DitherShape shape : kShapes) {
    const EncodeFrames<float> encode = selectEncoder<float>(16, shape);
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
      EXPECT_NEAR(m.mean, 0.0, 0.003) << "shape " << shape << ", level " << steps;
      EXPECT_NEAR(m.variance + m.mean * m.mean, 0.25, 0.003)
          << "shape " << shape << ", level " << steps;
    }
  }
}

// 24-bit mono noise of about `level` steps of 16 bits, little-endian.
std::vector<std::uint8_t> quietNoise(std::int64_t frames, double level, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes;
  Noise noise(seed);
  for (std::int64_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int32_t>(std::lround(noise.uniform() * level * 256.0));
    for (int b = 0; b < 3; ++b) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  }
  return bytes;
}

// Each 16-bit output sample's error against its 24-bit source sample, in
// steps of 16 bits.
std::vector<double> narrowingError(const std::vector<std::uint8_t>& source,
                                   std::uint32_t rate = 44100) {
  MemoryConversion c({rate, 24, 1}, {rate, 16, 1}, source);
  EXPECT_TRUE(c.ready);
  EXPECT_TRUE(c.convertWhole());
  const std::vector<std::uint8_t>& out = c.out;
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

// Over the samples [begin, end) of both.
double correlationOver(const std::vector<double>& a, const std::vector<double>& b,
                       std::size_t begin, std::size_t end) {
  return correlation({a.begin() + static_cast<std::ptrdiff_t>(begin),
                      a.begin() + static_cast<std::ptrdiff_t>(end)},
                     {b.begin() + static_cast<std::ptrdiff_t>(begin),
                      b.begin() + static_cast<std::ptrdiff_t>(end)});
}

TEST(TpdfDither, TwoFilesGetUnrelatedErrorsAndAFileAlwaysTheSame) {
  // Low-level noise (a few steps), where the dither is most of the error:
  // files mixed later must add their errors as independent noise.
  constexpr std::int64_t kFrames = 1 << 19;
  for (double level : {0.5, 4.0}) {
    const std::vector<std::uint8_t> a = quietNoise(kFrames, level, 1);
    const std::vector<std::uint8_t> b = quietNoise(kFrames, level, 2);
    const std::vector<double> errorA = narrowingError(a);
    EXPECT_LT(std::abs(correlation(errorA, narrowingError(b))), 0.01) << "level " << level;
    EXPECT_EQ(errorA, narrowingError(a)) << "level " << level;
    // The same samples in a file one frame longer: the length keys every
    // block anew.
    std::vector<std::uint8_t> longer = a;
    longer.insert(longer.end(), {1, 2, 3});
    std::vector<double> errorLonger = narrowingError(longer);
    errorLonger.pop_back();
    EXPECT_LT(std::abs(correlation(errorA, errorLonger)), 0.01) << "level " << level;
  }
}

TEST(TpdfDither, ASampleChangedRekeysItsOwnBlockAlone) {
  // At the same rate a block is kDitherBlockFrames source frames. One
  // sample's lowest bit changed in the third block: its block's errors
  // are unrelated to the original's, every other block's the same.
  constexpr std::size_t kBlock = kDitherBlockFrames;
  const std::vector<std::uint8_t> a = quietNoise(16 * kBlock, 0.5, 1);
  std::vector<std::uint8_t> changed = a;
  changed[3 * (2 * kBlock + 100)] ^= 1;
  const std::vector<double> before = narrowingError(a), after = narrowingError(changed);
  for (std::size_t block = 0; block < 16; ++block) {
    SCOPED_TRACE(block);
    const std::size_t begin = block * kBlock, end = begin + kBlock;
    if (block == 2) {
      // 1024 samples: the correlation of unrelated errors spreads by 0.03.
      EXPECT_LT(std::abs(correlationOver(before, after, begin, end)), 0.15);
    } else {
      EXPECT_TRUE(std::equal(before.begin() + static_cast<std::ptrdiff_t>(begin),
                             before.begin() + static_cast<std::ptrdiff_t>(end),
                             after.begin() + static_cast<std::ptrdiff_t>(begin)));
    }
  }
}

TEST(TpdfDither, ABlocksFingerprintIsTheSameHoweverItsBytesAreCut) {
  const std::vector<std::uint8_t> bytes = noiseBytes(1000, 4);
  const std::uint64_t whole = fingerprintOf(bytes.data(), bytes.size());
  for (const std::size_t cut : {1, 7, 31, 32, 33, 100, 999}) {
    SourceFingerprint print;
    for (std::size_t at = 0; at < bytes.size(); at += cut)
      print.add(bytes.data() + at, std::min(cut, bytes.size() - at));
    EXPECT_EQ(print.finish(), whole) << cut;
  }
  // A byte more, or one byte other, is another fingerprint.
  EXPECT_NE(fingerprintOf(bytes.data(), bytes.size() - 1), whole);
  std::vector<std::uint8_t> other = bytes;
  other[500] ^= 0x80;
  EXPECT_NE(fingerprintOf(other.data(), other.size()), whole);
}

TEST(TpdfDither, TwoFingerprintsSideBySideAreTheTwoTakenApart) {
  const std::vector<std::uint8_t> bytes = noiseBytes(4000, 6);
  // Bytes each had before (a stripe begun or not), then the lengths of the
  // two stretches taken side by side: equal, either longer, either empty.
  struct Case {
    std::size_t firstBefore, secondBefore, firstCount, secondCount;
  };
  for (const Case& c :
       {Case{0, 0, 1024, 1024}, Case{0, 0, 1000, 1300}, Case{5, 0, 777, 64}, Case{0, 31, 96, 1500},
        Case{17, 9, 33, 32}, Case{3, 0, 0, 500}, Case{0, 0, 31, 31}}) {
    SCOPED_TRACE(::testing::Message() << c.firstBefore << " " << c.secondBefore << " "
                                      << c.firstCount << " " << c.secondCount);
    SourceFingerprint first, second, firstApart, secondApart;
    const std::uint8_t* a = bytes.data();
    const std::uint8_t* b = bytes.data() + 2000;
    first.add(a, c.firstBefore);
    firstApart.add(a, c.firstBefore);
    second.add(b, c.secondBefore);
    secondApart.add(b, c.secondBefore);
    addSideBySide(first, a + c.firstBefore, c.firstCount, second, b + c.secondBefore,
                  c.secondCount);
    firstApart.add(a + c.firstBefore, c.firstCount);
    secondApart.add(b + c.secondBefore, c.secondCount);
    EXPECT_EQ(first.finish(), firstApart.finish());
    EXPECT_EQ(second.finish(), secondApart.finish());
  }
}

TEST(TpdfDither, TargetsFromThirtyTwoKilohertzGetHighPassedDitherAndLowerOnesFlat) {
  // The whole error (dither, a sixth of a step squared, and rounding, a
  // twelfth) of a conversion: high-passed dither makes neighbouring errors
  // correlate at -1/2 * (1/6) / (1/4) = -1/3; flat dither not at all. The
  // power stays a quarter step squared either way.
  const std::vector<std::uint8_t> source = quietNoise(1 << 18, 3.0, 9);
  for (const auto& [rate, lagOne] :
       {std::pair{22050u, 0.0}, {31999u, 0.0}, {32000u, -1.0 / 3}, {44100u, -1.0 / 3}}) {
    const std::vector<double> e = narrowingError(source, rate);
    const Moments m = momentsOf(e);
    double sum = 0;
    for (std::size_t i = 1; i < e.size(); ++i) sum += e[i] * e[i - 1];
    EXPECT_NEAR(sum / static_cast<double>(e.size() - 1) / m.variance, lagOne, 0.01) << rate;
    EXPECT_NEAR(m.variance, 0.25, 0.003) << rate;
  }
}

}  // namespace
