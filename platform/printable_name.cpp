/*
 * Copies text byte by byte, spelling control bytes as hex escapes.
 */
#include "platform/printable_name.h"

namespace {

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

}  // namespace

std::string printableName(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!isControl(c)) {
      out += ch;
      continue;
    }
    out += "\\x";
    // High half first: 0x7F takes kHex[7], then kHex[15], giving "\x7F".
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}
