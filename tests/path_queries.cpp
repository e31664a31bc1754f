#include "tests/path_queries.h"

#if !defined(_WIN32)

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/native_path.h"

namespace fs = std::filesystem;

namespace {

// The system's reason, as the held directories give it.
std::string reasonOf(const std::error_code& ec) {
  return std::generic_category().message(ec.value());
}

}  // namespace

bool listEntries(const std::string& dir, const std::string& pattern, bool wantFiles, bool wantDirs,
                 std::vector<std::string>& names, std::string* failure) {
  if (failure != nullptr) failure->clear();
  std::error_code ec;
  fs::directory_iterator it(toPath(dir), ec);
  if (ec) {
    if (failure != nullptr) *failure = reasonOf(ec);
    return false;
  }

  bool sawEntry = false;
  std::vector<std::string> taken;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    sawEntry = true;
    std::string name;
    if (!fromPath(it->path().filename(), name)) continue;
    if (name == "." || name == ".." || !matchesPattern(name, pattern)) continue;
    // is_directory follows links, so a link to a directory is a directory
    // and a broken link (whose status cannot be had) is a file, as is an
    // entry gone since it was listed (a temporary renamed away). Any other
    // entry whose kind cannot be had (a path too long for the system's
    // calls) fails the listing: it would otherwise drop out of the walk
    // without a word. The rest of the directory is still listed.
    std::error_code kindError;
    const bool directory = it->is_directory(kindError);
    if (kindError && kindError != std::errc::no_such_file_or_directory) {
      std::error_code linkError;
      if (!it->is_symlink(linkError) || linkError) {
        if (failure != nullptr && failure->empty()) *failure = reasonOf(kindError);
        continue;
      }
    }
    if (directory ? wantDirs : wantFiles) taken.push_back(std::move(name));
  }
  if (ec && failure != nullptr && failure->empty()) *failure = reasonOf(ec);
  if (!sawEntry) return false;

  // The platform's own order differs between file systems; sorted names make
  // every run over the same tree print the same lines.
  std::sort(taken.begin(), taken.end());
  names.insert(names.end(), std::make_move_iterator(taken.begin()),
               std::make_move_iterator(taken.end()));
  return true;
}

bool fileIdentity(const std::string& path, FileIdentity& identity) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.index = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(toPath(path), ec);
}

#endif
