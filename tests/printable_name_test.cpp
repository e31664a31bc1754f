/*
 * Checks printableName against exact expected strings, first for each of the 256 one-byte names,
 * then for whole names that mix escaped and kept bytes.
 */
#include "platform/printable_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Every byte on its own: the control characters become "\xHH", everything
// else (printable ASCII, the backslash, the bytes of UTF-8 sequences) stays.
TEST(PrintableName, EscapesExactlyTheControlCharacters) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // The count constructor makes byte 0 a name of length one, not an empty string.
    const std::string one(1, static_cast<char>(byte));
    if (byte < 0x20 || byte == 0x7F) {
      char expected[8];
      // Two uppercase digits, zero-padded: byte 10 gives \x0A, four characters and a terminator.
      std::snprintf(expected, sizeof expected, "\\x%02X", static_cast<unsigned>(byte));
      EXPECT_EQ(printableName(one), expected);
    } else {
      EXPECT_EQ(printableName(one), one);
    }
  }
}

// A backslash stays single, so a real newline and a literal \x0A in a name print alike; the nul
// case passes its length, 8, to keep what follows the zero byte.
TEST(PrintableName, NamesKeepTheirOtherBytesInPlace) {
  const struct {
    std::string name;
    std::string printed;
  } cases[] = {
      {"a.wav", "a.wav"},
      {"", ""},
      {"new\nline.wav", "new\\x0Aline.wav"},
      {"\r\n", "\\x0D\\x0A"},
      {"tab\there", "tab\\x09here"},
      {"\x1B[31mred.wav", "\\x1B[31mred.wav"},
      {"del\x7F", "del\\x7F"},
      {std::string("nul\0.wav", 8), "nul\\x00.wav"},
      {"bad.wav <44100Hz 16bits Stereo> Okay\nx.wav",
       "bad.wav <44100Hz 16bits Stereo> Okay\\x0Ax.wav"},
      {"caf\xC3\xA9 \xE9\x9F\xB3.wav", "caf\xC3\xA9 \xE9\x9F\xB3.wav"},
      {"in\\sub\\x0A.wav", "in\\sub\\x0A.wav"},
      {"\xFF\xFE broken", "\xFF\xFE broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(printableName(c.name), c.printed);
  }
}
