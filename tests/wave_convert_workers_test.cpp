// WaveData::convert on workers: a long file is converted in the converter's
// pieces on all of them at once, and must give the bytes of the one-pass
// conversion, whatever the number of workers and on every path (copy,
// exact, resampled up and down, mixed).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/work_pool.h"
#include "sound/wave_data.h"
#include "tests/noise.h"
#include "tests/pool_pieces.h"

namespace {

WaveData noise(const SoundFormat& format, std::uint32_t frames, std::uint32_t seed) {
  WaveData wave;
  wave.format = format;
  wave.dataSize = frames * format.channels * (format.bits / 8);
  wave.data = std::make_unique<std::uint8_t[]>(wave.dataSize);
  Noise noise(seed);
  for (std::uint32_t i = 0; i < wave.dataSize; ++i) {
    const std::uint32_t state = noise.next();
    // Quiet enough that mixing channels does not saturate everywhere.
    wave.data[i] = static_cast<std::uint8_t>(
        (i % (format.bits / 8) == format.bits / 8 - 1) ? (state >> 30) - 2 : state >> 24);
  }
  return wave;
}

}  // namespace

TEST(WaveConvertOnWorkers, GivesTheBytesOfOnePassForAnyNumberOfWorkers) {
  const struct {
    SoundFormat from;
    SoundFormat to;
  } cases[] = {
      {{96000, 24, 2}, {44100, 16, 2}}, {{44100, 16, 2}, {48000, 16, 2}},
      {{22050, 8, 1}, {44100, 16, 2}},  {{48000, 16, 6}, {44100, 16, 2}},
      {{44100, 16, 2}, {22050, 8, 2}},  {{48000, 16, 2}, {48000, 24, 2}},
      {{48000, 16, 2}, {48000, 16, 2}}, {{8000, 16, 1}, {96000, 32, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describeFormat(c.from) + " to " + describeFormat(c.to));
    // Eight seconds: several pieces of at least 2^16 frames each side.
    const std::uint32_t frames = c.from.samplingRate * 8 + 123;
    WaveData once = noise(c.from, frames, 7);
    ASSERT_EQ(once.convert(c.to), WR_OKAY);
    for (const int count : {2, 3, 8}) {
      SCOPED_TRACE(count);
      WorkPool workers;
      workers.start(count);
      WaveData wave = noise(c.from, frames, 7);
      ASSERT_EQ(wave.convert(c.to, piecesOn(workers)), WR_OKAY);
      EXPECT_EQ(wave.getFormat(), c.to);
      ASSERT_EQ(wave.dataSize, once.dataSize);
      EXPECT_EQ(std::memcmp(wave.data.get(), once.data.get(), once.dataSize), 0);
    }
  }
}

TEST(WaveConvertOnWorkers, ARefusedPairIsRefusedAsInOnePass) {
  WorkPool workers;
  workers.start(4);
  WaveData wave = noise({44100, 16, 2}, 44100 * 4, 1);
  EXPECT_EQ(wave.convert({44100, 12, 2}, piecesOn(workers)), WR_ACM_OPEN_ERROR);
  EXPECT_EQ(wave.getFormat(), (SoundFormat{44100, 16, 2}));
}
