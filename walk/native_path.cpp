#include "walk/native_path.h"

bool isSeparator(char c) {
  return c == '/' || c == kNativeSeparator;
}

std::filesystem::path toPath(const std::string& text) {
  return std::filesystem::path(text);
}

bool fromPath(const std::filesystem::path& path, std::string& text) {
#ifdef _WIN32
  // The narrowing conversion throws when a character has no spelling in the
  // active code page; such a name is one the narrow file calls cannot open.
  try {
    text = path.string();
  } catch (const std::exception&) {
    return false;
  }
  return true;
#else
  text = path.native();
  return true;
#endif
}
