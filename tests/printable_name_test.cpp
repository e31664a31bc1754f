#include "platform/printable_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Every byte on its own: the control characters become "\xHH", everything
// else (printable ASCII, the backslash, the bytes of UTF-8 sequences) stays.
TEST(PrintableName, EscapesExactlyTheControlCharacters) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string one(1, static_cast<char>(byte));
    if (byte < 0x20 || byte == 0x7F) {
      char expected[8];
      std::snprintf(expected, sizeof expected, "\\x%02X", static_cast<unsigned>(byte));
      EXPECT_EQ(printableName(one, ControlBytes::utf8), expected);
    } else {
      EXPECT_EQ(printableName(one, ControlBytes::utf8), one);
    }
  }
}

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
      {"in\\sub\\x0A.wav", "in\\sub\\x5Cx0A.wav"},
      {"in\\xylo\\x0.wav", "in\\xylo\\x0.wav"},
      {"\xFF\xFE broken", "\xFF\xFE broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(printableName(c.name, ControlBytes::utf8), c.printed);
  }
}

// A name that spells an escape and the name the escape stands for print
// differently, and the C1 controls are escaped as the locale's encoding
// makes them controls (U+009B, CSI, is C2 9B in UTF-8, 9B in ISO 8859).
TEST(PrintableName, EveryNamePrintsItsOwnWayAndC1ControlsAsTheLocaleReadsThem) {
  EXPECT_NE(printableName("a\\x0A.wav", ControlBytes::utf8),
            printableName("a\n.wav", ControlBytes::utf8));
  EXPECT_EQ(printableName("a\\x0A.wav", ControlBytes::utf8), "a\\x5Cx0A.wav");
  EXPECT_EQ(printableName("a\\\n", ControlBytes::utf8), "a\\\\x0A");
  const struct {
    std::string name;
    ControlBytes controls;
    std::string printed;
  } cases[] = {
      {"csi\xC2\x9B"
       "31m.wav",
       ControlBytes::utf8, "csi\\xC2\\x9B31m.wav"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", ControlBytes::utf8, "\\xC2\\x80\\xC2\\x9F\xC2\xA0"},
      {"csi\xC2\x9B", ControlBytes::none, "csi\xC2\x9B"},
      {"csi\x9B\xE9", ControlBytes::latin, "csi\\x9B\xE9"},
      {"csi\x9B", ControlBytes::utf8, "csi\x9B"},
      {"\xC2", ControlBytes::utf8, "\xC2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(printableName(c.name, c.controls), c.printed);
  }
}
