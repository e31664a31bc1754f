#include "walk/native_path.h"

bool isSeparator(char c) {
  return c == '/' || c == kNativeSeparator;
}

#ifdef _WIN32

// The program's strings are UTF-8 on every platform, as the file-access
// layer expects; the Windows file system stores UTF-16.
std::filesystem::path toPath(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool fromPath(const std::filesystem::path& path, std::string& text) {
  // A name holding an unpaired surrogate has no UTF-8 spelling and the
  // conversion throws; the narrow calls could not open such a file anyway.
  try {
    const std::u8string utf8 = path.u8string();
    text.assign(utf8.begin(), utf8.end());
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

#else

std::filesystem::path toPath(const std::string& text) {
  return std::filesystem::path(text);
}

bool fromPath(const std::filesystem::path& path, std::string& text) {
  text = path.native();
  return true;
}

#endif
