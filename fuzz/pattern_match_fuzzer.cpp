// The walk's wildcard matcher against a plain exhaustive one. The input
// describes a pattern and a name, each turned into valid UTF-8 (file names
// are UTF-8 on both builds): every byte below 0x80 is a character of its
// own, the wildcards and letters of both cases among them; a byte from 0x80
// up starts a character beyond ASCII, its code point taken from the bytes
// that follow. A zero byte ends the pattern.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace {

// Characters per string, at most: the oracle's table is their product.
constexpr std::size_t kMaxCharacters = 48;

struct Text {
  std::string utf8;
  std::vector<char32_t> characters;
};

void append(Text& text, char32_t c) {
  text.characters.push_back(c);
  std::string& s = text.utf8;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A code point from the lead byte and up to three more, never a surrogate,
// spread over the two-, three- and four-byte forms.
char32_t codePoint(const std::uint8_t* data, std::size_t size, std::size_t& at) {
  const std::uint8_t lead = data[at++];
  std::uint32_t bits = lead & 0x3F;
  const int more = lead < 0xC0 ? 1 : lead < 0xF0 ? 2 : 3;
  for (int i = 0; i < more && at < size; ++i) bits = (bits << 8) | data[at++];
  const std::uint32_t form = lead % 3;
  char32_t c = form == 0   ? 0x80 + bits % 0x780
               : form == 1 ? 0x800 + bits % 0xF800
                           : 0x10000 + bits % 0x100000;
  if (c >= 0xD800 && c < 0xE000) c -= 0x800;
  return c;
}

char32_t fold(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Does pattern[p..] match name[n..]? Every way a '*' can take a run is
// tried, through a table of the answers for each pair of positions.
bool oracle(const std::vector<char32_t>& pattern, const std::vector<char32_t>& name) {
  const std::size_t width = name.size() + 1;
  std::vector<char> matches((pattern.size() + 1) * width, 0);
  matches[pattern.size() * width + name.size()] = 1;
  for (std::size_t p = pattern.size(); p-- > 0;) {
    for (std::size_t n = name.size() + 1; n-- > 0;) {
      bool result = false;
      if (pattern[p] == '*')
        result = matches[(p + 1) * width + n] || (n < name.size() && matches[p * width + n + 1]);
      else if (n < name.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n])))
        result = matches[(p + 1) * width + n + 1];
      matches[p * width + n] = result ? 1 : 0;
    }
  }
  return matches[0] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Text pattern;
  Text name;
  Text* into = &pattern;
  for (std::size_t at = 0; at < size;) {
    if (data[at] == 0 && into == &pattern) {
      into = &name;
      ++at;
      continue;
    }
    const char32_t c = data[at] < 0x80 ? data[at++] : codePoint(data, size, at);
    if (c == 0 || into->characters.size() >= kMaxCharacters) continue;
    append(*into, c);
  }
  if (matchesPattern(name.utf8, pattern.utf8) != oracle(pattern.characters, name.characters))
    std::abort();
  return 0;
}
