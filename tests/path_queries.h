// The file system asked by path, as the tests ask it: listing a directory,
// whether a path leads to a regular file, and which file it leads to. The
// Windows build's program stands on these queries itself
// (platform/file_system.h); on POSIX the program asks everything through
// held directories (platform/directory_handle.h), and these are the tests'
// own, over std::filesystem and stat, an account independent of the
// descriptor-based one that the tests compare it with.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

#if !defined(_WIN32)
// As platform/file_system.h states them for the Windows build.
[[nodiscard]] bool listEntries(const std::string& dir, const std::string& pattern, bool wantFiles,
                               bool wantDirs, std::vector<std::string>& names,
                               std::string* failure = nullptr);
[[nodiscard]] bool isRegularFile(const std::string& path);
[[nodiscard]] bool fileIdentity(const std::string& path, FileIdentity& identity);
#endif

// listEntries of files alone, and of directories alone.
inline bool listFiles(const std::string& dir, const std::string& pattern,
                      std::vector<std::string>& names, std::string* failure = nullptr) {
  return listEntries(dir, pattern, true, false, names, failure);
}
inline bool listDirectories(const std::string& dir, const std::string& pattern,
                            std::vector<std::string>& names, std::string* failure = nullptr) {
  return listEntries(dir, pattern, false, true, names, failure);
}
