// The UTF-8/UTF-16 edge of the Windows build: names outside ASCII and
// outside the basic plane must survive the trip both ways unchanged.
#include "platform/windows_text.h"

#include <gtest/gtest.h>

TEST(WindowsText, NamesRoundTripBetweenUtf8AndUtf16) {
  const struct {
    const char* utf8;
    const wchar_t* wide;
  } cases[] = {
      {"", L""},
      {"a.wav", L"a.wav"},
      {"caf\xC3\xA9.wav", L"caf\u00E9.wav"},
      {"\xE9\x9F\xB3.wav", L"\u97F3.wav"},
      {"\xF0\x9F\x8E\xB5.wav", L"\xD83C\xDFB5.wav"},  // outside the basic plane: a surrogate pair
      {"in\\sub dir\\x.wav", L"in\\sub dir\\x.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf8FromWide(c.wide), c.utf8);
    EXPECT_EQ(wideFromUtf8(c.utf8), c.wide);
  }
}

TEST(WindowsText, UnspellableInputBecomesTheReplacementCharacter) {
  EXPECT_EQ(utf8FromWide(L"a\xD800z"), "a\xEF\xBF\xBDz");  // a lone high surrogate
  EXPECT_EQ(wideFromUtf8("a\xFFz"), L"a\uFFFDz");
}
