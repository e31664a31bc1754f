#include "walk/native_path.h"

#ifdef _WIN32
#include "walk/windows_text.h"
#endif

bool isSeparator(char c) {
  return c == '/' || c == kNativeSeparator;
}

#ifdef _WIN32

// The program's strings are UTF-8 on every platform, as the file-access
// layer expects; the Windows file system stores UTF-16.
std::filesystem::path toPath(const std::string& text) {
  // Not through the path's own UTF-8 conversion: that one throws on bytes
  // that are not UTF-8, where this gives U+FFFD and a name that is not found.
  return std::filesystem::path(wideFromUtf8(text));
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

std::filesystem::path toIdentityPath(const std::string& text) {
  std::filesystem::path path = toPath(text);
#ifdef _WIN32
  // std::filesystem::equivalent stands on the C runtime's stat, which does
  // not find a directory named with a trailing separator ("in\" or "in\.\").
  // A root ("C:\", "\") keeps its separator.
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
#endif
  return path;
}
