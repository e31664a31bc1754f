#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/native_path.h"
#include "platform/process_limits.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

char foldCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The bytes of the UTF-8 character that starts at text[at]: 2 to 4 for a
// lead byte followed by its continuation bytes, 1 for anything else (ASCII,
// or a byte that is not UTF-8, which then counts as a character by itself).
std::size_t characterLength(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead >= 0xF0 && lead < 0xF8   ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC0 && lead < 0xE0 ? 2
                                                           : 1;
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

#if defined(_WIN32)

std::string reasonText(const std::error_code& ec) {
  std::string text = ec.default_error_condition().message();
  while (!text.empty() &&
         (text.back() == '.' || text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(ec.value()) : text;
}

#endif

bool matchesPattern(const std::string& name, const std::string& pattern) {
  // Greedy match with one backtrack point: on a mismatch the last '*' takes
  // one more character. Linear in practice, never exponential. Names are
  // UTF-8, so '?' and each step of '*' take one whole character (café.wav
  // matches "caf?.wav", 音.wav matches "?.wav"), as they do on Windows.
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t starP = std::string::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || foldCase(pattern[p]) == foldCase(name[n]))) {
      n += pattern[p] == '?' ? characterLength(name, n) : 1;
      ++p;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      starN += characterLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string joinPath(const std::string& dir, const std::string& name) {
  std::string joined = dir.empty() ? name : dir + kNativeSeparator + name;
  fs::path normal = toPath(joined).lexically_normal();
  // lexically_normal keeps a trailing separator as an empty last element; a
  // root ("/", "C:\\") has no relative part and keeps its separator.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  std::string text;
  if (!fromPath(normal, text)) return joined;
  return text;
}

std::string withTrailingSeparator(const std::string& path) {
  if (path.empty() || isSeparator(path.back())) return path;
  return path + kNativeSeparator;
}

#if !defined(_WIN32)

bool ensureDirectory(const std::string& path) {
  std::error_code ec;
  fs::create_directories(toPath(path), ec);
  // create_directories reports some successes as failures (a trailing
  // separator, a level made meanwhile by someone else), so the outcome is
  // what stands there afterwards.
  return isDirectory(path);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(toPath(path), ec);
}

#endif

#if defined(_WIN32)

bool isSymbolicLink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(toSystemPath(path), ec));
}

std::string linkTarget(const std::string& path) {
  fs::path at = toSystemPath(path);
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) break;
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) break;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  std::string text;
  if (!fromPath(at, text)) return path;
  return text;
}

std::string parentPath(const std::string& path) {
  const std::size_t cut = directoryPartLength(path);
  return cut == 0 ? "." : path.substr(0, cut);
}

#endif
