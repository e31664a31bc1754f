// The oracle itself (tests/oracle/wave_oracle.h), on cases worked out by
// hand: a file read, samples converted where the result is known without
// the converter (a copy, exact widening, channel duplication, silence
// resampled to a depth without dither), the frame count of a rate change,
// the written form byte by byte, and the codes of its refusals.
#include "tests/oracle/wave_oracle.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/scratch_dir.h"
#include "tests/wave_bytes.h"
#include "tests/wave_record.h"

namespace {

using namespace wave_test;

Bytes samplesOf(const WaveData& wave) {
  return Bytes(wave.data.get(), wave.data.get() + wave.dataSize);
}

}  // namespace

TEST(WaveOracle, ReadsAFileAndItsImageAlike) {
  // A LIST chunk between "fmt " and "data", skipped; 16-bit mono at 8 kHz.
  const Bytes image = waveWithListChunk(8000, 16, 1, {0x01, 0x02, 0x03, 0x04});
  ScratchDir dir;
  dir.write("in.wav", image);
  for (const bool fromFile : {false, true}) {
    WaveData wave;
    ASSERT_EQ(
        fromFile ? wave.load(dir.file("in.wav")) : wave.loadFromMemory(image.data(), image.size()),
        WR_OKAY);
    EXPECT_EQ(wave.getFormat(), (SoundFormat{8000, 16, 1}));
    EXPECT_EQ(samplesOf(wave), (Bytes{0x01, 0x02, 0x03, 0x04}));
  }
}

TEST(WaveOracle, ConvertsCasesKnownByHand) {
  struct Case {
    const char* name;
    SoundFormat from, to;
    Bytes in, out;
  };
  const Case cases[] = {
      {"the same format: a copy", {22050, 16, 2}, {22050, 16, 2}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      // 8-bit samples are unsigned around 128: 0x80 is 0, 0xFF is +127, 0 is -128.
      {"8 to 16 bits",
       {8000, 8, 1},
       {8000, 16, 1},
       {0x80, 0xFF, 0x00},
       {0x00, 0x00, 0x00, 0x7F, 0x00, 0x80}},
      {"16 to 24 bits", {8000, 16, 1}, {8000, 24, 1}, {0x34, 0x12}, {0x00, 0x34, 0x12}},
      {"mono to stereo",
       {8000, 16, 1},
       {8000, 16, 2},
       {0x34, 0x12, 0xFF, 0xFF},
       {0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}},
      // Silence stays silence through the filters, and 24 bits get no dither.
      {"silence, 44100 to 48000 Hz",
       {44100, 16, 1},
       {48000, 24, 1},
       Bytes(2 * 441, 0),
       Bytes(3 * 480, 0)},
      // A partial frame at the end is no frame: 3 of 16-bit mono frames.
      {"a partial frame dropped",
       {8000, 16, 1},
       {8000, 16, 1},
       {1, 2, 3, 4, 5, 6, 7},
       {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveData wave = recordOf(c.from, c.in);
    ASSERT_EQ(wave.convert(c.to), WR_OKAY);
    EXPECT_EQ(wave.getFormat(), c.to);
    EXPECT_EQ(samplesOf(wave), c.out);
  }
  // 230 frames of 7 Hz to 21 Hz: exactly three times as many.
  WaveData wave = recordOf({7, 8, 1}, Bytes(230, 0x80));
  ASSERT_EQ(wave.convert({21, 8, 1}), WR_OKAY);
  EXPECT_EQ(wave.dataSize, 690u);
}

TEST(WaveOracle, WritesTheCanonicalFormByteByByte) {
  ScratchDir dir;
  const WaveData wave = recordOf({22050, 8, 1}, {0x80, 0x81, 0x7F, 0x00});
  ASSERT_EQ(wave.save(dir.file("out.wav")), WR_OKAY);
  const Bytes expected = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W',  'A',  'V',  'E',
                          'f',  'm',  't', ' ', 16,   0,    0, 0, 1,    0,    1,    0,
                          0x22, 0x56, 0,   0,   0x22, 0x56, 0, 0, 1,    0,    8,    0,
                          'd',  'a',  't', 'a', 4,    0,    0, 0, 0x80, 0x81, 0x7F, 0x00};
  EXPECT_EQ(dir.read("out.wav"), expected);
}

TEST(WaveOracle, RefusalsLeaveTheRecordAsItWas) {
  const Bytes in = {1, 2, 3, 4};
  WaveData wave = recordOf({44100, 16, 2}, in);
  EXPECT_EQ(wave.convert({44100, 12, 2}), WR_ACM_OPEN_ERROR);  // no 12-bit samples
  EXPECT_EQ(wave.getFormat(), (SoundFormat{44100, 16, 2}));
  EXPECT_EQ(samplesOf(wave), in);
  ScratchDir dir;
  EXPECT_EQ(wave.load(dir.file("absent.wav")), WR_FILE_OPEN_ERROR);
  EXPECT_EQ(samplesOf(wave), in);
}
