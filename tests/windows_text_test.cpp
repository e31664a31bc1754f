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

// A path that reaches the classic limit once absolute gets the long-path
// form, normalised first (the prefix turns the system's normalising off);
// a shorter one is only widened, as the plain calls have always had it.
TEST(WindowsText, LongPathsGetTheLongPathFormAndShortOnesStayAsTheyAre) {
  const std::string name(100, 'n');
  const std::wstring wide(100, L'n');
  const struct {
    std::string path;
    std::wstring form;
  } cases[] = {
      {"in/sub\\x.wav", L"in/sub\\x.wav"},
      {"C:\\short/x.wav", L"C:\\short/x.wav"},
      {"C:\\" + name + "\\" + name + "\\" + name,
       L"\\\\?\\C:\\" + wide + L"\\" + wide + L"\\" + wide},
      {"C:/" + name + "/./" + name + "/x/../" + name,
       L"\\\\?\\C:\\" + wide + L"\\" + wide + L"\\" + wide},
      {"\\\\server\\share\\" + name + "\\" + name + "\\" + name,
       L"\\\\?\\UNC\\server\\share\\" + wide + L"\\" + wide + L"\\" + wide},
      {"\\\\?\\C:\\" + name + "/" + name, L"\\\\?\\C:\\" + wide + L"/" + wide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(longPathForm(c.path), c.form);
  }
  // A relative path is made absolute against the working directory.
  const std::wstring relative = longPathForm(name + "\\" + name + "\\" + name);
  EXPECT_EQ(relative.rfind(L"\\\\?\\", 0), 0u);
  EXPECT_EQ(relative.substr(relative.size() - 303), L"\\" + wide + L"\\" + wide + L"\\" + wide);
}
