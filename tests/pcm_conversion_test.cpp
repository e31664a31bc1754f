// The converter through the tests' one-pass convert (tests/oracle) and
// through its stages: what it refuses, exact paths byte for byte, frame
// counts on tiny and odd inputs, dither, saturation, channel tables and
// the size limits.
#include "convert/pcm_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sound/output_capacity.h"
#include "tests/memory_conversion.h"
#include "tests/noise.h"
#include "tests/oracle/wave_oracle.h"
#include "tests/signal_measure.h"
#include "tests/wave_bytes.h"
#include "tests/wave_record.h"

namespace {

using wave_test::recordOf;

struct Converted {
  WaveResult result;
  SoundFormat format;
  std::vector<std::uint8_t> bytes;
};

Converted convertBytes(const SoundFormat& source, const std::vector<std::uint8_t>& bytes,
                       const SoundFormat& target) {
  WaveData wave = recordOf(source, bytes);
  Converted out;
  out.result = wave.convert(target);
  out.format = wave.getFormat();
  out.bytes.assign(wave.data.get(), wave.data.get() + wave.dataSize);
  return out;
}

// Little-endian signed samples of `bits`, interleaved as given.
std::vector<std::uint8_t> encodeSamples(const std::vector<std::int64_t>& values, int bits) {
  std::vector<std::uint8_t> bytes;
  for (std::int64_t v : values) {
    if (bits == 8) {
      bytes.push_back(static_cast<std::uint8_t>(v + 128));
      continue;
    }
    for (int b = 0; b < bits / 8; ++b)
      bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * b)));
  }
  return bytes;
}

std::vector<std::int64_t> decodeSamples(const std::vector<std::uint8_t>& bytes, int bits) {
  std::vector<std::int64_t> values;
  const int width = bits / 8;
  for (std::size_t i = 0; i + width <= bytes.size(); i += width) {
    if (bits == 8) {
      values.push_back(static_cast<std::int64_t>(bytes[i]) - 128);
      continue;
    }
    std::uint64_t u = 0;
    for (int b = 0; b < width; ++b) u |= static_cast<std::uint64_t>(bytes[i + b]) << (8 * b);
    const int unused = 64 - bits;
    values.push_back(static_cast<std::int64_t>(u << unused) >> unused);
  }
  return values;
}

}  // namespace

TEST(PcmConversion, RefusesWhatItCannotConvertAndLeavesTheRecordAlone) {
  struct Pair {
    SoundFormat source;
    SoundFormat target;
  };
  const Pair refused[] = {
      {{22050, 0, 1}, {22050, 8, 1}},   {{22050, 4, 1}, {22050, 8, 1}},
      {{22050, 12, 1}, {22050, 16, 1}}, {{22050, 16, 1}, {22050, 20, 1}},
      {{22050, 16, 1}, {22050, 64, 1}}, {{22050, 16, 0}, {22050, 16, 1}},
      {{22050, 16, 1}, {22050, 16, 0}}, {{22050, 16, 9}, {22050, 16, 9}},
      {{0, 16, 1}, {22050, 16, 1}},     {{22050, 16, 1}, {0, 16, 1}},
      {{44, 16, 1}, {44000, 16, 1}},    {{44000, 16, 1}, {44, 16, 1}},
      {{44100, 16, 3}, {44100, 16, 4}}, {{44100, 16, 6}, {44100, 16, 4}},
      {{44100, 16, 4}, {44100, 16, 3}}, {{44100, 16, 8}, {44100, 16, 6}},
  };
  const std::vector<std::uint8_t> bytes = noiseBytes(96, 1);
  for (const Pair& p : refused) {
    SCOPED_TRACE(::testing::Message() << p.source.samplingRate << "/" << p.source.bits << "/"
                                      << p.source.channels << " -> " << p.target.samplingRate << "/"
                                      << p.target.bits << "/" << p.target.channels);
    const Converted c = convertBytes(p.source, bytes, p.target);
    EXPECT_EQ(c.result, WR_ACM_OPEN_ERROR);
    EXPECT_EQ(c.format, p.source);
    EXPECT_EQ(c.bytes, bytes);
  }
  // The ratio limits themselves are inside the range.
  EXPECT_EQ(convertBytes({100, 16, 1}, bytes, {25600, 16, 1}).result, WR_OKAY);
  EXPECT_EQ(convertBytes({25600, 16, 1}, bytes, {100, 16, 1}).result, WR_OKAY);
}

TEST(PcmConversion, IdenticalFormatsAreCopiedByteForByte) {
  for (std::uint32_t bits : {8u, 16u, 24u, 32u}) {
    for (std::uint32_t channels : {1u, 2u, 6u}) {
      const SoundFormat format{44100, bits, channels};
      const std::vector<std::uint8_t> bytes = noiseBytes(bits / 8 * channels * 301, bits);
      const Converted c = convertBytes(format, bytes, format);
      ASSERT_EQ(c.result, WR_OKAY);
      EXPECT_EQ(c.bytes, bytes) << bits << " bits, " << channels << " channels";
    }
  }
}

TEST(WaveConvert, AnIdenticalFormatLeavesTheRecordAsItWas) {
  WaveData wave;
  wave.format = {22050, 8, 1};
  wave.dataSize = 3;
  wave.data.reset(new std::uint8_t[3]{1, 2, 3});
  ASSERT_EQ(wave.convert({22050, 8, 1}), WR_OKAY);
  EXPECT_EQ(wave.getFormat(), (SoundFormat{22050, 8, 1}));
  ASSERT_EQ(wave.dataSize, 3u);
  EXPECT_EQ(std::memcmp(wave.data.get(), "\x01\x02\x03", 3), 0);
}

TEST(PcmConversion, WideningAndDuplicationAreExact) {
  struct Case {
    std::uint32_t sourceBits, targetBits, sourceChannels, targetChannels;
  };
  const Case cases[] = {{8, 16, 1, 1},  {8, 24, 2, 2},  {8, 32, 1, 1},  {16, 24, 2, 2},
                        {16, 32, 1, 1}, {24, 32, 2, 2}, {16, 16, 1, 2}, {8, 8, 1, 2},
                        {24, 24, 1, 6}, {16, 24, 1, 2}, {16, 16, 2, 6}, {8, 16, 2, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.sourceBits << "/" << k.sourceChannels << " -> "
                                      << k.targetBits << "/" << k.targetChannels);
    const std::int64_t frames = 2500;  // more than one slice
    const std::vector<std::uint8_t> bytes =
        noiseBytes(static_cast<std::size_t>(frames * k.sourceBits / 8 * k.sourceChannels), 7);
    const Converted c = convertBytes({32000, k.sourceBits, k.sourceChannels}, bytes,
                                     {32000, k.targetBits, k.targetChannels});
    ASSERT_EQ(c.result, WR_OKAY);
    const std::vector<std::int64_t> in = decodeSamples(bytes, static_cast<int>(k.sourceBits));
    const std::vector<std::int64_t> out = decodeSamples(c.bytes, static_cast<int>(k.targetBits));
    ASSERT_EQ(out.size(), static_cast<std::size_t>(frames * k.targetChannels));
    const int shift = static_cast<int>(k.targetBits - k.sourceBits);
    for (std::int64_t f = 0; f < frames; ++f) {
      for (std::uint32_t ch = 0; ch < k.targetChannels; ++ch) {
        std::int64_t want = 0;  // a channel with no source is silent
        if (k.sourceChannels == 1) {
          want = in[f];
        } else if (ch < k.sourceChannels) {
          want = in[f * k.sourceChannels + ch];
        }
        ASSERT_EQ(out[f * k.targetChannels + ch], want * (std::int64_t{1} << shift))
            << "frame " << f << " channel " << ch;
      }
    }
  }
}

TEST(PcmConversion, FrameCountIsTheFlooredRatioOnTinyAndOddInputs) {
  struct Case {
    SoundFormat source;
    std::size_t bytes;
    SoundFormat target;
    std::size_t expected;
  };
  const Case cases[] = {
      {{22050, 8, 1}, 100, {22050, 8, 2}, 200},
      {{7, 8, 1}, 230, {21, 8, 1}, 690},
      {{44100, 16, 2}, 4, {48000, 16, 2}, 4},      // 1 frame stays 1 frame
      {{48000, 16, 2}, 4, {44100, 16, 2}, 0},      // floor(44100 / 48000) = 0
      {{8000, 16, 1}, 6, {44100, 16, 2}, 16 * 4},  // 3 frames -> floor(16.5375)
      {{44100, 16, 1}, 7, {22050, 8, 1}, 1},       // the odd byte is not a frame
      {{44100, 24, 2}, 5, {44100, 16, 2}, 0},      // less than one frame
      {{22050, 16, 2}, 0, {44100, 8, 1}, 0},
      {{11025, 8, 6}, 6 * 1001, {44100, 24, 2}, 4004 * 6},
      {{999983, 16, 1}, 2 * 5000, {1000003, 16, 1}, 2 * 5000},
      {{44101, 32, 1}, 4 * 44101, {44100, 32, 1}, 4 * 44100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.source.samplingRate << " -> " << k.target.samplingRate
                                      << ", " << k.bytes << " bytes");
    const Converted c = convertBytes(k.source, noiseBytes(k.bytes, 3), k.target);
    ASSERT_EQ(c.result, WR_OKAY);
    EXPECT_EQ(c.format, k.target);
    EXPECT_EQ(c.bytes.size(), k.expected);
    EXPECT_LE(c.bytes.size(),
              outputCapacity(static_cast<std::uint32_t>(k.bytes), k.source, k.target));
  }
}

TEST(PcmConversion, EveryKindOfRateChangeEndsWithTheExactFrameCount) {
  // One pair per kind of plan (doubling, FFT up and down, halving, odd
  // rates, ratios near 1, the limits), on inputs shorter and longer than a
  // slice: every conversion ends, with floor(frames * target / source)
  // frames.
  const std::uint32_t pairs[][2] = {
      {22050, 44100}, {44100, 48000}, {48000, 44100}, {44100, 22050}, {96000, 44100},
      {8000, 44100},  {44100, 8000},  {44101, 44100}, {44100, 44101}, {127999, 1000},
      {1, 256},       {256, 1},       {7, 21},        {25600, 100},   {999983, 1000003}};
  for (const auto& pair : pairs) {
    for (std::int64_t frames : {0, 1, 3, 2049}) {
      SCOPED_TRACE(::testing::Message()
                   << pair[0] << " -> " << pair[1] << ", " << frames << " frames");
      const Converted c = convertBytes(
          {pair[0], 16, 2}, noiseBytes(static_cast<std::size_t>(frames * 4), 9), {pair[1], 16, 2});
      ASSERT_EQ(c.result, WR_OKAY);
      const auto expected =
          static_cast<std::size_t>(static_cast<std::uint64_t>(frames) * pair[1] / pair[0] * 4);
      EXPECT_EQ(c.bytes.size(), expected);
    }
  }
}

TEST(PcmConversion, ResampledOutputIsTimeAlignedWithNoDelayAndNoLostTail) {
  // Impulses at the first, a middle and the last input frame, doubled in
  // rate: output 2n sits at input time n, so each impulse's response must
  // peak exactly there and be symmetric about it (a linear-phase filter
  // with no delay), the last one included (the tail is flushed).
  const std::int64_t frames = 1000;
  for (std::int64_t at : {std::int64_t{0}, std::int64_t{500}, frames - 1}) {
    std::vector<std::int64_t> impulse(frames, 0);
    impulse[at] = 1 << 30;
    const Converted c = convertBytes({8000, 32, 1}, encodeSamples(impulse, 32), {16000, 32, 1});
    ASSERT_EQ(c.result, WR_OKAY);
    const std::vector<std::int64_t> out = decodeSamples(c.bytes, 32);
    ASSERT_EQ(out.size(), 2u * frames);
    const auto peak =
        static_cast<std::size_t>(std::max_element(out.begin(), out.end()) - out.begin());
    EXPECT_EQ(peak, static_cast<std::size_t>(2 * at)) << "impulse at " << at;
    EXPECT_NEAR(static_cast<double>(out[peak]) / (1 << 30), 0.97, 0.01);
    for (std::int64_t d = 1; d < 200; ++d) {
      const std::int64_t before = 2 * at - d;
      const std::int64_t after = 2 * at + d;
      if (before < 0 || after >= static_cast<std::int64_t>(out.size())) break;
      ASSERT_NEAR(out[before], out[after], 1) << "impulse at " << at << ", distance " << d;
    }
  }
}

TEST(PcmConversion, SameInputGivesTheSameBytesAndDitherHasNoDcError) {
  // A 16-bit level of a quarter of an 8-bit step: TPDF dither makes the
  // average of the 8-bit output that quarter, with no offset of its own.
  for (std::int64_t value : {0, 64, -64, 200, -1000}) {
    const std::vector<std::uint8_t> bytes =
        encodeSamples(std::vector<std::int64_t>(40000, value), 16);
    const Converted a = convertBytes({22050, 16, 1}, bytes, {22050, 8, 1});
    const Converted b = convertBytes({22050, 16, 1}, bytes, {22050, 8, 1});
    ASSERT_EQ(a.result, WR_OKAY);
    EXPECT_EQ(a.bytes, b.bytes);
    double sum = 0;
    for (std::int64_t v : decodeSamples(a.bytes, 8)) sum += static_cast<double>(v);
    const double mean = sum / static_cast<double>(a.bytes.size());
    const double want = static_cast<double>(value) / 256.0;
    EXPECT_NEAR(mean, want, 0.02) << "16-bit level " << value;
  }
}

TEST(PcmConversion, ASecondConversionFromCachedDesignsGivesTheSameBytes) {
  // The first conversion of each pair designs its filters (each test runs
  // in a process of its own); the second is served them from the cache:
  // FFT low-passes halving, keeping and doubling the rate in both
  // precisions, and the polyphase stages after them.
  const struct {
    SoundFormat source, target;
  } pairs[] = {
      {{44100, 16, 2}, {22050, 16, 2}}, {{96000, 24, 2}, {44100, 16, 2}},
      {{44100, 16, 2}, {48000, 16, 2}}, {{48000, 16, 1}, {44100, 8, 1}},
      {{8000, 16, 3}, {44100, 24, 3}},
  };
  for (const auto& p : pairs) {
    const std::vector<std::uint8_t> bytes =
        noiseBytes(static_cast<std::size_t>(p.source.samplingRate / 10) * p.source.channels *
                       (p.source.bits / 8),
                   7);
    const Converted first = convertBytes(p.source, bytes, p.target);
    const Converted second = convertBytes(p.source, bytes, p.target);
    ASSERT_EQ(first.result, WR_OKAY) << p.source.samplingRate << " -> " << p.target.samplingRate;
    EXPECT_TRUE(first.bytes == second.bytes)
        << p.source.samplingRate << " -> " << p.target.samplingRate;
  }
}

TEST(PcmConversion, OvershootSaturatesInsteadOfWrapping) {
  // A full-scale square wave: the band-limited result overshoots by about
  // 9% next to every edge, which must clip at the extremes.
  std::vector<std::int64_t> square;
  for (int i = 0; i < 4000; ++i) square.push_back((i / 50) % 2 == 0 ? 32767 : -32768);
  for (std::uint32_t bits : {8u, 16u, 24u}) {
    const Converted c = convertBytes({44100, 16, 1}, encodeSamples(square, 16), {48000, bits, 1});
    ASSERT_EQ(c.result, WR_OKAY);
    const std::vector<std::int64_t> out = decodeSamples(c.bytes, static_cast<int>(bits));
    const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
    int clipped = 0;
    for (std::size_t k = 100; k + 100 < out.size(); ++k) {
      // Output k sits at input time k * 44100 / 48000; away from the edges
      // its sign is the square's.
      const double t = static_cast<double>(k) * 44100.0 / 48000.0;
      const double phase = std::fmod(t, 100.0);
      if (phase > 5 && phase < 45) {
        ASSERT_GT(out[k], top / 2) << bits << " bits, output " << k;
      }
      if (phase > 55 && phase < 95) {
        ASSERT_LT(out[k], -top / 2) << bits << " bits, output " << k;
      }
      if (out[k] == top || out[k] == -top - 1) ++clipped;
    }
    EXPECT_GT(clipped, 0) << bits << " bits";
  }
}

TEST(PcmConversion, ChannelTablesMixAndRoute) {
  // One distinct level per source channel, converted at the same rate to
  // 24 bits (computed, rounded without dither): each output is the table's
  // weighted sum of the levels.
  const double g = std::sqrt(0.5);
  struct Case {
    std::uint32_t sourceChannels;
    std::uint32_t targetChannels;
    std::vector<std::vector<double>> weights;  // [target][source]
  };
  const std::vector<Case> cases = {
      {2, 1, {{0.5, 0.5}}},
      {6, 1, {{1 / 6.0, 1 / 6.0, 1 / 6.0, 1 / 6.0, 1 / 6.0, 1 / 6.0}}},
      {3, 2, {{1 / (1 + g), 0, g / (1 + g)}, {0, 1 / (1 + g), g / (1 + g)}}},
      {4, 2, {{1 / (1 + g), 0, g / (1 + g), 0}, {0, 1 / (1 + g), g / (1 + g), 0}}},
      {5,
       2,
       {{1 / (1 + 2 * g), 0, g / (1 + 2 * g), 0, g / (1 + 2 * g)},
        {0, 1 / (1 + 2 * g), g / (1 + 2 * g), 0, 0}}},
      {6,
       2,
       {{1 / (1 + 2 * g), 0, g / (1 + 2 * g), 0, g / (1 + 2 * g), 0},
        {0, 1 / (1 + 2 * g), g / (1 + 2 * g), 0, 0, g / (1 + 2 * g)}}},
      {8,
       2,
       {{1 / (1 + 3 * g), 0, g / (1 + 3 * g), 0, g / (1 + 3 * g), 0, g / (1 + 3 * g), 0},
        {0, 1 / (1 + 3 * g), g / (1 + 3 * g), 0, 0, g / (1 + 3 * g), 0, g / (1 + 3 * g)}}},
  };
  const std::int64_t levels[] = {1000000, -2000000, 3000000, 4000000,
                                 -500000, 600000,   -700000, 800000};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.sourceChannels << " -> " << k.targetChannels);
    std::vector<std::int64_t> frames;
    for (int f = 0; f < 10; ++f)
      for (std::uint32_t c = 0; c < k.sourceChannels; ++c) frames.push_back(levels[c]);
    const Converted out = convertBytes({48000, 24, k.sourceChannels}, encodeSamples(frames, 24),
                                       {48000, 24, k.targetChannels});
    ASSERT_EQ(out.result, WR_OKAY);
    const std::vector<std::int64_t> got = decodeSamples(out.bytes, 24);
    ASSERT_EQ(got.size(), 10u * k.targetChannels);
    for (std::uint32_t t = 0; t < k.targetChannels; ++t) {
      double want = 0;
      for (std::uint32_t c = 0; c < k.sourceChannels; ++c)
        want += k.weights[t][c] * static_cast<double>(levels[c]);
      EXPECT_NEAR(static_cast<double>(got[t]), want, 0.5) << "target channel " << t;
    }
  }
  // Every downmix keeps full-scale input within range.
  for (std::uint32_t n = 3; n <= 8; ++n) {
    const Converted out = convertBytes(
        {48000, 16, n}, encodeSamples(std::vector<std::int64_t>(n * 4, 32767), 16), {48000, 24, 2});
    ASSERT_EQ(out.result, WR_OKAY);
    for (std::int64_t v : decodeSamples(out.bytes, 24)) EXPECT_LE(v, (32767 << 8) + 1) << n;
  }
}

TEST(PcmConversion, ChannelsWithoutASourceStayDigitallySilent) {
  // Stereo into 5.1 with a rate change and narrowing: the four added
  // channels get no dither, so they are exact zeros (128 at 8 bits).
  const std::vector<std::uint8_t> bytes = noiseBytes(4 * 3000, 11);
  for (std::uint32_t bits : {8u, 16u}) {
    const Converted c = convertBytes({44100, 16, 2}, bytes, {48000, bits, 6});
    ASSERT_EQ(c.result, WR_OKAY);
    const std::vector<std::int64_t> out = decodeSamples(c.bytes, static_cast<int>(bits));
    ASSERT_EQ(out.size(), 6u * 3265);  // floor(3000 * 48000 / 44100)
    bool frontsCarrySignal = false;
    for (std::size_t f = 0; f < out.size() / 6; ++f) {
      for (int ch = 2; ch < 6; ++ch) ASSERT_EQ(out[f * 6 + ch], 0) << "frame " << f;
      frontsCarrySignal = frontsCarrySignal || out[f * 6] != 0 || out[f * 6 + 1] != 0;
    }
    EXPECT_TRUE(frontsCarrySignal);
  }
}

TEST(PcmConversion, ResampledBytesCarryTheSignalAtTheTargetsLevel) {
  // End to end through decode, resampler and encode: a different set of
  // tones in each channel, from 32-bit samples, compared with the same tones
  // synthesised at the target rate. Two and three channels: channels are
  // filtered in pairs, an odd one on its own.
  const std::vector<ToneSet> channels = {
      {{{997, 0.45, 0.2}, {15000, 0.45, 1.0}}}, {{{3001, 0.9, 0.7}}}, {{{440, 0.5, 0.0}}}};
  const std::int64_t frames = 8820;
  struct Case {
    std::uint32_t channels, targetRate, bits;
  };
  for (const Case& k : {Case{2, 48000, 16}, Case{2, 48000, 24}, Case{3, 48000, 24},
                        Case{3, 28000, 24}, Case{3, 88200, 16}}) {
    SCOPED_TRACE(::testing::Message()
                 << k.channels << " channels to " << k.targetRate << "/" << k.bits);
    std::vector<std::vector<double>> in;
    for (std::uint32_t c = 0; c < k.channels; ++c) in.push_back(channels[c].render(44100, frames));
    std::vector<std::int64_t> samples;
    for (std::int64_t i = 0; i < frames; ++i)
      for (std::uint32_t c = 0; c < k.channels; ++c)
        samples.push_back(std::llround(in[c][i] * 2147483647.0));
    const Converted out = convertBytes({44100, 32, k.channels}, encodeSamples(samples, 32),
                                       {k.targetRate, k.bits, k.channels});
    ASSERT_EQ(out.result, WR_OKAY);
    const std::vector<std::int64_t> values = decodeSamples(out.bytes, static_cast<int>(k.bits));
    const auto n = static_cast<std::int64_t>(values.size() / k.channels);
    ASSERT_EQ(n, frames * k.targetRate / 44100);
    const double scale = 1.0 / static_cast<double>(std::int64_t{1} << (k.bits - 1));
    // The depth's own rounding noise: about -98 dB at 16 bits with dither,
    // -146 dB at 24 bits.
    const double floorDb = k.bits == 16 ? -90 : -140;
    const std::int64_t edge = n / 8;
    for (std::uint32_t c = 0; c < k.channels; ++c) {
      std::vector<double> got;
      for (std::int64_t i = 0; i < n; ++i)
        got.push_back(static_cast<double>(values[i * k.channels + c]) * scale);
      // The 15 kHz tone lies above 28000 Hz's band: compare with what is kept.
      ToneSet kept;
      for (const auto& tone : channels[c].tones)
        if (tone.hz < 0.45 * k.targetRate) kept.tones.push_back(tone);
      EXPECT_LT(rmsDb(got, kept.render(k.targetRate, n), edge, n - edge), floorDb)
          << "channel " << c;
    }
  }
}

TEST(PcmConversion, StagesRefuseOutputThatDoesNotFit) {
  // A piece writes its own span and nothing past it: 200 frames in a
  // destination of exactly their bytes, guard bytes after them.
  std::vector<std::uint8_t> source = noiseBytes(200, 5);
  MemoryConversion run({8000, 16, 1}, {16000, 16, 1}, source, 0xA5);
  ASSERT_TRUE(run.ready);
  ASSERT_EQ(run.out.size(), 400u);
  run.out.resize(400 + 16, 0xA5);
  run.buffers.destination = run.out.data();
  ASSERT_TRUE(run.convertWhole());
  EXPECT_EQ(pieceOutputSpan(*run.conversion, source.size(), 0).bytes, 400u);
  for (std::size_t i = 400; i < run.out.size(); ++i) ASSERT_EQ(run.out[i], 0xA5);

  // More than a WAV file's 32-bit sizes hold (about 4.9 GB) fails before
  // any work.
  std::vector<std::uint8_t> big(600000, 128);
  std::vector<std::uint8_t> destination(16, 0xA5);
  const PcmConversionHandle conversion = openConversion({8000, 8, 1}, {2048000, 32, 8});
  ASSERT_TRUE(conversion);
  const PcmWorkHandle work = openPieceWork(*conversion);
  ASSERT_TRUE(work);
  PcmBuffers buffers;
  buffers.sourceBytes = big.size();
  buffers.fetch = fetchFromMemory;
  buffers.fetchContext = big.data();
  buffers.destination = destination.data();
  EXPECT_FALSE(convertPiece(*conversion, *work, buffers, 0));
  for (std::uint8_t b : destination) ASSERT_EQ(b, 0xA5);

  // Through the record the same case is code 13 and the record unchanged.
  WaveData wave;
  wave.format = {8000, 8, 1};
  wave.dataSize = static_cast<std::uint32_t>(big.size());
  wave.data.reset(new std::uint8_t[big.size()]);
  std::memcpy(wave.data.get(), big.data(), big.size());
  EXPECT_EQ(wave.convert({2048000, 32, 8}), WR_ACM_CONVERT_ERROR);
  EXPECT_EQ(wave.getFormat(), (SoundFormat{8000, 8, 1}));
  EXPECT_EQ(wave.dataSize, big.size());
}
