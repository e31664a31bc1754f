// The program's conversion as a user meets it: a file converted by a run at
// the default target, checked against the sound record's own convert of the
// same bytes and, sample by sample, for the dither the README promises.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "sound/wave_data.h"
#include "tests/run_program.h"
#include "tests/scratch_dir.h"
#include "tests/wave_bytes.h"

using wave_test::Bytes;
using wave_test::canonicalWave;

namespace {

const std::string kProgramPath = PELMORA_PROGRAM;
const std::filesystem::path kProgram(std::u8string(kProgramPath.begin(), kProgramPath.end()));

// Little-endian 16-bit stereo frames: a tone in each channel (different
// frequencies and levels, well inside full scale) and a little noise.
Bytes programme(std::int64_t frames) {
  Bytes bytes;
  std::uint32_t seed = 12345;
  for (std::int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    for (int c = 0; c < 2; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 200;
      const double tone =
          (c == 0 ? 12000 : 7000) * std::sin(2 * std::numbers::pi * (c == 0 ? 997.0 : 3301.0) * t);
      const auto v = static_cast<std::int16_t>(std::lround(tone + noise));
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
      runInDirectory(kProgram, {"-s", "in", "-d", "out"}, tree.root, tree.root);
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
