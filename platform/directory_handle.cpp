// POSIX holds a descriptor per directory (O_PATH where the system has it, so
// that a directory that may be searched but not read can still be held)
// and steps with the *at calls; Windows keeps the path and steps by
// joining names to it.
#include "platform/directory_handle.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/native_path.h"
#include "platform/process_limits.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/windows_text.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

void DirectoryHandle::close() {
  path.clear();
}

bool openDirectory(const std::string& path, DirectoryHandle& dir, std::string* failure) {
  dir.close();
  std::error_code ec;
  const bool directory = std::filesystem::is_directory(toSystemPath(path), ec);
  if (!directory || !fileIdentity(path, dir.identity)) {
    if (failure != nullptr)
      *failure = ec ? reasonText(ec) : reasonText(std::make_error_code(std::errc::not_a_directory));
    return false;
  }
  dir.path = path.empty() ? std::string(".") : path;
  return true;
}

bool openSubdirectory(const DirectoryHandle& parent, const std::string& name, DirectoryHandle& dir,
                      bool& viaLink, std::string* failure) {
  const std::string path = joinPath(parent.path, name);
  viaLink = isSymbolicLink(path);
  return openDirectory(path, dir, failure);
}

bool makeSubdirectory(const DirectoryHandle& parent, const std::string& name, DirectoryHandle& dir,
                      bool& viaLink) {
  viaLink = false;
  const std::string path = joinPath(parent.path, name);
  const std::wstring wide = longPathForm(path);
  (void)::CreateDirectoryW(wide.c_str(), nullptr);
  // Links and junctions below the destination are not followed: whose they
  // are is not asked here, so none is trusted.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return false;
  return openDirectory(path, dir);
}

bool isWithin(const DirectoryHandle& dir, const FileIdentity& ancestor) {
  if (dir.identity == ancestor) return true;
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::canonical(toSystemPath(dir.path), ec);
  if (ec) return false;
  for (std::filesystem::path level = resolved;; level = level.parent_path()) {
    std::string text;
    FileIdentity identity;
    if (fromPath(level, text) && fileIdentity(text, identity) && identity == ancestor) return true;
    if (level == level.parent_path()) return false;
  }
}

bool listEntriesIn(const DirectoryHandle& dir, const std::string& pattern, bool wantFiles,
                   bool wantDirs, std::vector<std::string>& names, std::string* failure) {
  return listEntries(dir.path, pattern, wantFiles, wantDirs, names, failure);
}

EntryStatus entryStatusIn(const DirectoryHandle& dir, const std::string& name) {
  return entryStatus(joinPath(dir.path, name));
}

bool openLinkTargetDirectory(const DirectoryHandle& dir, const std::string& name,
                             bool firstStepOnly, DirectoryHandle& holder) {
  const std::string link = joinPath(dir.path, name);
  if (!firstStepOnly) return openDirectory(parentPath(linkTarget(link)), holder);
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::read_symlink(toSystemPath(link), ec);
  std::string text;
  if (ec || !fromPath(target.is_absolute() ? target : toPath(dir.path) / target, text))
    return false;
  return openDirectory(parentPath(text), holder);
}

#else  // POSIX

namespace {

#if defined(O_PATH)
constexpr int kHoldFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHoldFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

std::string reasonText(int error) {
  return std::generic_category().message(error);
}

FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Takes fd into dir when it is a directory; closes it otherwise.
bool hold(int fd, DirectoryHandle& dir, std::string* failure) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
    const int error = fd < 0 ? errno : ENOTDIR;
    noteOpenFailure(error);
    if (fd >= 0) ::close(fd);
    if (failure != nullptr) *failure = reasonText(error);
    return false;
  }
  dir.close();
  dir.descriptor = fd;
  dir.identity = identityOf(status);
  return true;
}

bool sameLink(const struct stat& a, const struct stat& b) {
  // A rename changes the moved entry's status time, so a link moved away
  // and back while it was followed does not pass for the one checked.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

void DirectoryHandle::close() {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

bool openDirectory(const std::string& path, DirectoryHandle& dir, std::string* failure) {
  return hold(::open(path.empty() ? "." : path.c_str(), kHoldFlags), dir, failure);
}

bool openSubdirectory(const DirectoryHandle& parent, const std::string& name, DirectoryHandle& dir,
                      bool& viaLink, std::string* failure) {
  struct stat status {};
  viaLink = ::fstatat(parent.descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode);
  return hold(::openat(parent.descriptor, name.c_str(), kHoldFlags | (viaLink ? 0 : O_NOFOLLOW)),
              dir, failure);
}

bool makeSubdirectory(const DirectoryHandle& parent, const std::string& name, DirectoryHandle& dir,
                      bool& viaLink) {
  viaLink = false;
  (void)::mkdirat(parent.descriptor, name.c_str(), 0777);
  // Opened without following: a link there is judged before it is used.
  if (hold(::openat(parent.descriptor, name.c_str(), kHoldFlags | O_NOFOLLOW), dir, nullptr))
    return true;
  struct stat before {};
  if (::fstatat(parent.descriptor, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(before.st_mode) || before.st_uid != ::geteuid())
    return false;
  DirectoryHandle followed;
  if (!hold(::openat(parent.descriptor, name.c_str(), kHoldFlags), followed, nullptr)) return false;
  struct stat after {};
  if (::fstatat(parent.descriptor, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameLink(before, after))
    return false;
  viaLink = true;
  dir.close();
  dir.descriptor = followed.descriptor;
  dir.identity = followed.identity;
  followed.descriptor = -1;
  return true;
}

bool isWithin(const DirectoryHandle& dir, const FileIdentity& ancestor) {
  if (dir.identity == ancestor) return true;
  FileIdentity below = dir.identity;
  int at = ::openat(dir.descriptor, "..", kHoldFlags);
  // Every step goes one level up; the root is its own parent.
  for (; at >= 0;) {
    struct stat status {};
    if (::fstat(at, &status) != 0) break;
    const FileIdentity level = identityOf(status);
    if (level == ancestor) {
      ::close(at);
      return true;
    }
    if (level == below) break;
    below = level;
    const int up = ::openat(at, "..", kHoldFlags);
    ::close(at);
    at = up;
  }
  if (at >= 0) ::close(at);
  return false;
}

bool listEntriesIn(const DirectoryHandle& dir, const std::string& pattern, bool wantFiles,
                   bool wantDirs, std::vector<std::string>& names, std::string* failure) {
  if (failure != nullptr) failure->clear();
  // A descriptor of its own: a listing reads from its own position.
  const int fd = ::openat(dir.descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = fd < 0 ? nullptr : ::fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    noteOpenFailure(error);
    if (failure != nullptr) *failure = reasonText(error);
    if (fd >= 0) ::close(fd);
    return false;
  }
  bool sawEntry = false;
  std::vector<std::string> taken;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    sawEntry = true;
    if (!matchesPattern(name, pattern)) continue;
    // A link counts as what it leads to, so a link to a directory is a
    // directory and a broken link (whose status cannot be had) a file.
    bool directory = false;
#if defined(DT_DIR)
    if (entry->d_type == DT_DIR) {
      directory = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
#else
    {
#endif
      struct stat status {};
      directory =
          ::fstatat(::dirfd(stream), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
    }
    if (directory ? wantDirs : wantFiles) taken.push_back(name);
  }
  ::closedir(stream);
  if (error != 0 && failure != nullptr) *failure = reasonText(error);
  if (!sawEntry) return false;
  std::sort(taken.begin(), taken.end());
  names.insert(names.end(), std::make_move_iterator(taken.begin()),
               std::make_move_iterator(taken.end()));
  return true;
}

EntryStatus entryStatusIn(const DirectoryHandle& dir, const std::string& name) {
  EntryStatus entry;
  struct stat status {};
  if (::fstatat(dir.descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return entry;
  if (S_ISLNK(status.st_mode)) {
    entry.link = true;
    if (::fstatat(dir.descriptor, name.c_str(), &status, 0) != 0) return entry;  // a broken link
  }
  entry.regular = S_ISREG(status.st_mode);
  entry.identified = true;
  entry.identity = identityOf(status);
  return entry;
}

bool openLinkTargetDirectory(const DirectoryHandle& dir, const std::string& name,
                             bool firstStepOnly, DirectoryHandle& holder) {
  int at = ::fcntl(dir.descriptor, F_DUPFD_CLOEXEC, 0);
  std::string entry = name;
  for (int hop = 0; hop < (firstStepOnly ? 1 : 40) && at >= 0; ++hop) {
    struct stat status {};
    if (::fstatat(at, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(status.st_mode))
      break;
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(at, entry.c_str(), text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) break;
    const std::string target(text, static_cast<std::size_t>(length));
    const std::size_t cut = target.find_last_of('/');
    entry = cut == std::string::npos ? target : target.substr(cut + 1);
    int next = -1;
    if (cut == std::string::npos)
      next = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    else if (target[0] == '/')
      next = ::open(cut == 0 ? "/" : target.substr(0, cut).c_str(), kHoldFlags);
    else
      next = ::openat(at, target.substr(0, cut).c_str(), kHoldFlags);
    ::close(at);
    at = next;
    if (entry.empty()) break;  // a target that names a directory
  }
  return hold(at, holder, nullptr);
}

#endif
