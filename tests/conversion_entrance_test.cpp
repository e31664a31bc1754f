// The way into a conversion, through the tests' one-pass convert
// (tests/oracle), which takes it as the program does: which code each
// failure gives, that a refused pair costs no memory, that output sizes are
// reckoned in 64 bits, and that memory running out anywhere inside the
// converter is reported as such and leaves the record as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "convert/pcm_conversion.h"
#include "tests/allocation_faults.h"
#include "tests/noise.h"
#include "tests/oracle/wave_oracle.h"
#include "tests/wave_bytes.h"
#include "tests/wave_record.h"

namespace {

using wave_test::recordOf;

bool holds(const WaveData& wave, const SoundFormat& format,
           const std::vector<std::uint8_t>& bytes) {
  return wave.format == format && wave.dataSize == bytes.size() &&
         std::memcmp(wave.data.get(), bytes.data(), bytes.size()) == 0;
}

}  // namespace

TEST(ConversionEntrance, RatesAboveTheHeaderFieldsSizeTheirOutputIn64Bits) {
  // 200 MHz at 24 bits and 8 channels is 4.8 GB per second, beyond the
  // 32-bit field a WAV header states it in: the output (1.3 MB) is sized
  // from the whole figure.
  const SoundFormat source{100000000, 24, 8};
  const SoundFormat target{200000000, 24, 8};
  const std::vector<std::uint8_t> bytes = noiseBytes(24 * 27000, 3);
  WaveData wave = recordOf(source, bytes);
  ASSERT_EQ(wave.convert(target), WR_OKAY);
  EXPECT_EQ(wave.getFormat(), target);
  EXPECT_EQ(wave.dataSize, 24u * 54000);
}

TEST(ConversionEntrance, ARefusedPairCostsNoMemory) {
  // 4 KB at 1 Hz to the default target would have a capacity of some
  // 50 MB; the pair is refused (a ratio of 22050) before any of it is
  // asked for, even where memory is short.
  struct Case {
    SoundFormat source, target;
  };
  const Case cases[] = {
      {{1, 16, 2}, {22050, 8, 2}},
      {{44100, 16, 2}, {22050, 12, 2}},
      {{44100, 16, 6}, {22050, 16, 4}},
      {{4000000000u, 8, 1}, {1000, 8, 1}},
  };
  const std::vector<std::uint8_t> bytes = noiseBytes(4096, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source.samplingRate << "/" << c.source.bits << "/"
                                      << c.source.channels << " -> " << c.target.samplingRate);
    WaveData wave = recordOf(c.source, bytes);
    allocation_faults::failLargerThan(1 << 20);
    const WaveResult result = wave.convert(c.target);
    allocation_faults::disarm();
    EXPECT_EQ(result, WR_ACM_OPEN_ERROR);
    EXPECT_TRUE(holds(wave, c.source, bytes));
  }
}

TEST(ConversionEntrance, OutputBeyondAWaveFilesSizesIsAConvertErrorWithoutItsBuffer) {
  // 600 KB at 8 kHz, 8 bits mono to 2.048 MHz, 32 bits, 8 channels is
  // 4.9 GB, more than a WAV file's 32-bit sizes state: refused by the
  // convert stage, and no buffer of that size is ever asked for.
  const std::vector<std::uint8_t> bytes(600000, 128);
  WaveData wave = recordOf({8000, 8, 1}, bytes);
  allocation_faults::failLargerThan(64 << 20);
  const WaveResult result = wave.convert({2048000, 32, 8});
  allocation_faults::disarm();
  EXPECT_EQ(result, WR_ACM_CONVERT_ERROR);
  EXPECT_TRUE(holds(wave, {8000, 8, 1}, bytes));
}

TEST(ConversionEntrance, MemoryRunningOutAnywhereInTheConverterIsOutOfMemory) {
  // Every allocation a conversion makes, output buffer, the converter's
  // working state and filter designs alike, is made to fail in turn: each
  // time the result is "Out of memory" with the record untouched (or the right bytes,
  // where only the copy of a design kept for later failed), and the next
  // conversion, unhindered, still gives the bytes of an undisturbed one (a
  // failed design leaves nothing broken behind in the caches).
  struct Case {
    SoundFormat source, target;
  };
  const Case cases[] = {
      {{44100, 16, 2}, {22050, 8, 2}},   // FFT low-pass halving
      {{44100, 16, 2}, {48000, 16, 2}},  // FFT doubling, then polyphase
      {{96000, 24, 3}, {44100, 16, 1}},  // mixing, halvings, FFT low-pass, polyphase
      {{44100, 16, 1}, {44101, 24, 1}},  // interpolated polyphase table
      {{22050, 16, 2}, {22050, 8, 1}},   // same rate: mixing and dither only
      {{22050, 8, 2}, {22050, 24, 2}},   // same rate, exact widening
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source.samplingRate << "/" << c.source.bits << "/"
                                      << c.source.channels << " -> " << c.target.samplingRate << "/"
                                      << c.target.bits << "/" << c.target.channels);
    const std::vector<std::uint8_t> bytes =
        noiseBytes(3000 * c.source.bits / 8 * c.source.channels, 7);
    forgetFilterDesigns();
    WaveData reference = recordOf(c.source, bytes);
    allocation_faults::count();
    ASSERT_EQ(reference.convert(c.target), WR_OKAY);
    const std::int64_t allocations = allocation_faults::disarm();
    ASSERT_GT(allocations, 0);
    const std::vector<std::uint8_t> expected(reference.data.get(),
                                             reference.data.get() + reference.dataSize);
    std::int64_t outOfMemory = 0;
    for (std::int64_t k = 0; k < allocations; ++k) {
      forgetFilterDesigns();
      WaveData wave = recordOf(c.source, bytes);
      allocation_faults::failAt(k);
      const WaveResult result = wave.convert(c.target);
      allocation_faults::disarm();
      if (result == WR_OKAY) {
        ASSERT_TRUE(holds(wave, c.target, expected)) << "allocation " << k;
        wave = recordOf(c.source, bytes);
      } else {
        ASSERT_EQ(result, WR_OUT_OF_MEMORY) << "allocation " << k << " of " << allocations;
        ASSERT_TRUE(holds(wave, c.source, bytes)) << "allocation " << k;
        ++outOfMemory;
      }
      ASSERT_EQ(wave.convert(c.target), WR_OKAY) << "allocation " << k;
      ASSERT_TRUE(holds(wave, c.target, expected)) << "allocation " << k;
    }
    EXPECT_GT(outOfMemory, 0);
  }
}
