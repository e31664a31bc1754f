/*
 * Pins the exact wording of result codes and format descriptions against literal strings, then
 * checks that emptying a record clears its format, size and buffer together.
 */
#include "sound/wave_result.h"

#include <gtest/gtest.h>

#include "tests/oracle/wave_oracle.h"

TEST(ResultText, EveryCodeAndTheUnknownOnes) {
  const struct {
    // A plain int, so that the table can also hold 14 and -1, one past each end of the known codes
    // 0 to 13.
    int code;
    const char* text;
  } cases[] = {
      {0, "Okay"},
      {1, "Error [File open error]"},
      {2, "Error [IO error]"},
      {3, "Error [Length error]"},
      {4, "Error [Bad wave format]"},
      {5, "Error [Out of memory]"},
      {6, "Error [Not RIFF format]"},
      {7, "Error [Not WAVE format]"},
      {8, "Error [Not PCM]"},
      {9, "Error [Invalid fmt chunk]"},
      {10, "Error [fmt chunk length error]"},
      {11, "Error [ACM open error]"},
      {12, "Error [ACM preparation error]"},
      {13, "Error [ACM convert error]"},
      {14, "Error [Unknown]"},
      {-1, "Error [Unknown]"},
  };
  for (const auto& c : cases) EXPECT_EQ(resultText(c.code), c.text) << c.code;
}

TEST(DescribeFormat, NamesChannelsAndPrintsFieldsUnsigned) {
  EXPECT_EQ(channelName(0), "Unknown");
  EXPECT_EQ(channelName(1), "Monaural");
  EXPECT_EQ(channelName(2), "Stereo");
  EXPECT_EQ(channelName(3), "Unknown");
  EXPECT_EQ(describeFormat({22050, 8, 2}), "<22050Hz 8bits Stereo>");
  EXPECT_EQ(describeFormat({22050, 16, 1}), "<22050Hz 16bits Monaural>");
  EXPECT_EQ(describeFormat({22050, 24, 6}), "<22050Hz 24bits Unknown>");
  // The rate is unsigned 32-bit, so -5 wraps to 4294967296 - 5 = 4294967291; printed as signed it
  // would read -5.
  EXPECT_EQ(describeFormat({static_cast<std::uint32_t>(-5), 0, 0}), "<4294967291Hz 0bits Unknown>");
}

TEST(WaveData, ResetEmptiesTheRecordAndIsHarmlessTwice) {
  WaveData wave;
  wave.format = {44100, 16, 2};
  wave.dataSize = 4;
  wave.data.reset(new std::uint8_t[4]);
  wave.reset();
  // The second call meets a null buffer and zero size; the checks below therefore see the state
  // after both calls.
  wave.reset();
  EXPECT_EQ(wave.getFormat(), (SoundFormat{0, 0, 0}));
  EXPECT_EQ(wave.dataSize, 0u);
  EXPECT_EQ(wave.data, nullptr);
}
