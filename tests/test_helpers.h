// Small helpers both test programs share (the unit tests and the end-to-end
// tests of the built program): paths written with '/' in the platform's own
// spelling, an argument list shown in a trace, and a directory link that the
// system may refuse to make.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// A path written with '/', in the platform's own spelling.
inline std::string native(std::string path) {
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  std::replace(path.begin(), path.end(), '/', separator);
  return path;
}

// The arguments each in brackets, so that an empty one shows in a trace.
inline std::string describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

// False where the system refuses the link (Windows without the right to make
// links), so that a test can pass over what needs one.
inline bool makeDirectoryLink(const std::filesystem::path& target,
                              const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
}
