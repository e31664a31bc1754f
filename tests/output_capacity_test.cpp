#include "sound/output_capacity.h"

#include <gtest/gtest.h>

TEST(OutputCapacity, DividesFirstThenMultiplies) {
  // 100 bytes of 22050/8/1 to stereo: twice the byte rate, plus a tenth.
  EXPECT_EQ(outputCapacity(100, {22050, 8, 1}, {22050, 8, 2}), 220u);
  // Dividing first leaves the product just below 759.
  EXPECT_EQ(outputCapacity(230, {7, 8, 1}, {21, 8, 1}), 758u);
  // A source of zero bytes per second gives no capacity.
  EXPECT_EQ(outputCapacity(100, {22050, 4, 1}, {22050, 8, 2}), 0u);
  EXPECT_EQ(outputCapacity(100, {22050, 8, 0}, {22050, 8, 2}), 0u);
  EXPECT_EQ(outputCapacity(100, {22050, 8, 2}, {0, 8, 2}), 0u);
}

TEST(OutputCapacity, ByteRatesAndCapacitiesAreWholeBeyond32Bits) {
  // 200 MHz, 24 bits, 8 channels: 4.8e9 bytes per second, which the
  // header's field wraps to 505032704; the capacity uses the whole figure.
  EXPECT_EQ(averageBytesPerSecond({200000000, 24, 8}), 505032704u);
  EXPECT_EQ(outputCapacity(648000, {100000000, 24, 8}, {200000000, 24, 8}), 1425600u);
  // A capacity beyond 32 bits stays as large: 4.9 GB plus a tenth.
  EXPECT_EQ(outputCapacity(600000, {8000, 8, 1}, {2048000, 32, 8}), 5406720000u);
}

TEST(OutputCapacity, HeaderFieldsWrapAsTheFileFormatDoes) {
  EXPECT_EQ(blockAlignment({44100, 16, 2}), 4u);
  EXPECT_EQ(blockAlignment({44100, 0x10010, 2}), 4u);  // only the low 16 bits of bits count
  EXPECT_EQ(blockAlignment({44100, 16, 0x8000}), 0u);  // 2 * 0x8000 wraps in 16 bits
  EXPECT_EQ(averageBytesPerSecond({0x80000000u, 16, 1}), 0u);
}
