#include "platform/native_path.h"

#ifdef _WIN32
#include "platform/windows_text.h"
#endif

bool isSeparator(char c) {
  return c == '/' || c == kNativeSeparator;
}

std::size_t directoryPartLength(const std::string& path) {
  std::size_t cut = path.size();
  while (cut > 0 && !isSeparator(path[cut - 1])) --cut;
#ifdef _WIN32
  if (cut == 0 && path.size() >= 2 && path[1] == ':') cut = 2;
#endif
  return cut;
}

#ifdef _WIN32

// The program's strings are UTF-8 on every platform, as the file-access
// layer expects; the Windows file system stores UTF-16.
std::filesystem::path toPath(const std::string& text) {
  // Not through the path's own UTF-8 conversion: that one throws on bytes
  // that are not UTF-8, where this gives U+FFFD and a name that is not found.
  return std::filesystem::path(wideFromUtf8(text));
}

std::filesystem::path toSystemPath(const std::string& text) {
  return std::filesystem::path(longPathForm(text));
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

#ifdef _WIN32

std::filesystem::path toIdentityPath(const std::string& text) {
  // The C runtime's stat does not find a directory named with a trailing
  // separator ("in\" or "in\.\").
  // A root ("C:\", "\") keeps its separator.
  std::filesystem::path path = toPath(text);
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  std::string trimmed;
  if (!fromPath(path, trimmed)) return toSystemPath(text);
  return toSystemPath(trimmed);
}

#endif
