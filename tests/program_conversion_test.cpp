// The program's conversion as a user meets it: a file converted by a run at
// the default target, checked against the tests' one-pass convert of the
// same bytes and, sample by sample, for the dither the README promises; and
// the first frames of files that start with sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "tests/noise.h"
#include "tests/oracle/wave_oracle.h"
#include "tests/program_fixture.h"
#include "tests/run_program.h"
#include "tests/scratch_dir.h"
#include "tests/wave_bytes.h"

using wave_test::Bytes;
using wave_test::canonicalWave;

namespace {

// Little-endian 16-bit stereo frames: a tone in each channel (different
// frequencies and levels, well inside full scale) and a little noise.
Bytes programme(std::int64_t frames) {
  Bytes bytes;
  Noise noise(12345);
  for (std::int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    for (int c = 0; c < 2; ++c) {
      const double hiss = noise.uniform() * 100;
      const double tone =
          (c == 0 ? 12000 : 7000) * std::sin(2 * std::numbers::pi * (c == 0 ? 997.0 : 3301.0) * t);
      const auto v = static_cast<std::int16_t>(std::lround(tone + hiss));
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
  return bytes;
}

Bytes convertInMemory(const Bytes& bytes, const SoundFormat& source, const SoundFormat& target) {
  WaveData wave;
  wave.format = source;
  wave.dataSize = static_cast<std::uint32_t>(bytes.size());
  wave.data.reset(new std::uint8_t[bytes.size()]);
  std::memcpy(wave.data.get(), bytes.data(), bytes.size());
  EXPECT_EQ(wave.convert(target), WR_OKAY);
  return Bytes(wave.data.get(), wave.data.get() + wave.dataSize);
}

}  // namespace

TEST(ProgramConversion, DefaultTargetGivesTheRecordsBytesWithTpdfRequantisation) {
  const SoundFormat source{44100, 16, 2};
  const SoundFormat target{22050, 8, 2};  // the default
  const Bytes input = programme(44100);
  ScratchDir tree;
  tree.write("in/take.wav", canonicalWave(44100, 16, 2, input));
  const ProgramOutcome outcome =
      runInDirectory(programPath(), {"-s", "in", "-d", "out"}, tree.root, tree.root);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Bytes written = tree.read("out/take.wav");
  const Bytes expected = convertInMemory(input, source, target);
  ASSERT_EQ(expected.size(), 22050u * 2);
  EXPECT_EQ(written, canonicalWave(22050, 8, 2, expected));

  // The requantisation error, in 8-bit steps, against the same change to
  // 32 bits (whose own rounding and filter differences lie some 80 dB
  // below an 8-bit step): TPDF dither of +-1 step and rounding give an
  // error within 1.5 steps, with mean 0 and variance 1/6 + 1/12 = 1/4.
  const Bytes exact = convertInMemory(input, source, {22050, 32, 2});
  ASSERT_EQ(exact.size(), 4 * expected.size());
  double sum = 0, squares = 0, worst = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::int32_t wide = 0;
    std::memcpy(&wide, exact.data() + 4 * i, 4);
    const double want = static_cast<double>(wide) / 16777216.0;  // 2^31 / 128
    const double error = static_cast<double>(static_cast<int>(expected[i]) - 128) - want;
    sum += error;
    squares += error * error;
    worst = std::max(worst, std::abs(error));
  }
  const auto n = static_cast<double>(expected.size());
  const double mean = sum / n;
  const double variance = squares / n - mean * mean;
  // 44100 errors: the mean's standard deviation is 0.0024, the variance's
  // about 0.0014.
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_NEAR(variance, 0.25, 0.01);
  EXPECT_LT(worst, 1.5);
}

namespace {

// 24-bit mono samples, little-endian.
Bytes samples24(const std::vector<std::int32_t>& values) {
  Bytes bytes;
  for (std::int32_t v : values)
    for (int b = 0; b < 3; ++b)
      bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * b)));
  return bytes;
}

}  // namespace

TEST(ProgramConversion, AFileThatStartsWithSoundConvertsAsIfSilenceWereBeforeIt) {
  // Output frame k is the signal at time k / target rate, silence outside
  // the file: a file that starts at full level and the same file after
  // silence (a whole number of output frames of it) give the same frames
  // where they overlap, at 24 bits to the last bit, for every kind of rate
  // change.
  const std::uint32_t pairs[][2] = {{8000, 44100},  {11025, 44100}, {44100, 48000},
                                    {48000, 44100}, {96000, 44100}, {1000, 256000}};
  constexpr std::int32_t kFull = (1 << 23) - 1;
  for (const auto& pair : pairs) {
    const std::uint32_t from = pair[0], to = pair[1];
    const std::uint32_t step = from / std::gcd(from, to);
    const std::uint32_t silence = (from / 20 + step - 1) / step * step;
    const std::size_t shift = 3u * (std::uint64_t{silence} * to / from);
    const std::int64_t frames = std::max<std::int64_t>(2000, from / 10);
    std::vector<std::int32_t> impulse(frames, 0), cosine(frames);
    impulse[0] = kFull;
    for (std::int64_t i = 0; i < frames; ++i)
      cosine[i] = static_cast<std::int32_t>(
          std::lround(kFull * std::cos(2 * std::numbers::pi * std::min(from, to) / 8 * i / from)));
    for (const auto* signal : {&impulse, &cosine}) {
      SCOPED_TRACE(::testing::Message()
                   << from << " -> " << to << ", " << (signal == &impulse ? "impulse" : "cosine"));
      std::vector<std::int32_t> later(silence, 0);
      later.insert(later.end(), signal->begin(), signal->end());
      ScratchDir tree;
      tree.write("in/plain.wav", canonicalWave(from, 24, 1, samples24(*signal)));
      tree.write("in/later.wav", canonicalWave(from, 24, 1, samples24(later)));
      const ProgramOutcome outcome = runInDirectory(
          programPath(), {"-s", "in", "-d", "out", "-r", std::to_string(to), "-b", "24", "-c", "1"},
          tree.root, tree.root);
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      const Bytes plain = tree.read("out/plain.wav");
      const Bytes shifted = tree.read("out/later.wav");
      ASSERT_EQ(shifted.size(), plain.size() + shift);
      EXPECT_TRUE(std::equal(plain.begin() + 44, plain.end(), shifted.begin() + 44 + shift));
    }
  }
}
