/*
 * Rewrites a name in one left-to-right pass, so that control characters come out as visible hex
 * escapes. The locale variables choose which bytes count as C1 controls, and that choice is handed
 * to the pass, which tests each position for a control, an escape look-alike or a C1 sequence
 * before copying the byte unchanged.
 */
#include "platform/printable_name.h"

#include <cctype>
#include <cstdlib>

namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

bool isHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// How many bytes at text[at] make one C1 control, 0 when they make none.
std::size_t c1Length(std::string_view text, std::size_t at, ControlBytes controls) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (controls == ControlBytes::latin) return c >= 0x80 && c <= 0x9F ? 1 : 0;
  // A C2 that ends the text has no second byte to test and counts as no control.
  if (controls == ControlBytes::utf8 && c == 0xC2 && at + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + 1]);
    return next >= 0x80 && next <= 0x9F ? 2 : 0;
  }
  return 0;
}

// A backslash that "x" and two hex digits follow would read as an escape.
bool looksLikeEscape(std::string_view text, std::size_t at) {
  return text[at] == '\\' && at + 3 < text.size() && text[at + 1] == 'x' &&
         isHexDigit(text[at + 2]) && isHexDigit(text[at + 3]);
}

// Case, '-' and '_' are dropped and '@' ends the codeset, so "de_DE.ISO-8859-15@euro" gives
// "iso885915", which the prefix test takes as latin.
ControlBytes controlBytesOf(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return ControlBytes::utf8;  // C, POSIX, or no codeset
  std::string codeset;
  for (const char c : locale.substr(dot + 1)) {
    if (c == '@') break;
    if (c != '-' && c != '_')
      codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (codeset == "utf8") return ControlBytes::utf8;
  if (codeset.rfind("iso8859", 0) == 0) return ControlBytes::latin;
  return ControlBytes::none;
}

}  // namespace

ControlBytes localeControlBytes() {
  // Worked out on the first call; later changes to the environment have no effect. A variable set
  // to nothing counts as unset.
  static const ControlBytes controls = [] {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
      if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
        return controlBytesOf(value);
    return ControlBytes::utf8;
  }();
  return controls;
}

std::string printableName(std::string_view text, ControlBytes controls) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Escaping the backslash alone is enough: the four characters \x41 become \x5Cx41.
    if (isControl(c) || looksLikeEscape(text, i)) {
      escape(c);
    } else if (const std::size_t c1 = c1Length(text, i, controls); c1 > 0) {
      for (std::size_t k = 0; k < c1; ++k) escape(static_cast<unsigned char>(text[i + k]));
      // The loop's own ++i steps over the last byte.
      i += c1 - 1;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string printableName(std::string_view text) {
  return printableName(text, localeControlBytes());
}
