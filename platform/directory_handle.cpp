// POSIX holds a descriptor per directory (O_PATH where the system has it, so
// that a directory that may be searched but not read can still be held)
// and steps with the *at calls; Windows keeps the path and steps by
// joining names to it.
#include "platform/directory_handle.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/native_path.h"
#include "platform/process_limits.h"
#include "platform/room_left.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/windows_text.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

bool openOrMakeDirectory(const std::string& path, DirectoryHandle& dir) {
  (void)ensureDirectory(withTrailingSeparator(path));
  return openDirectory(path, dir);
}

bool openSubdirectory(const DirectoryHandle& parent, const std::string& name, DirectoryHandle& dir,
                      bool& viaLink, std::string* failure) {
  const std::string path = joinPath(parent.path, name);
  viaLink = isSymbolicLink(path);
  return openDirectory(path, dir, failure);
}

bool makeSubdirectory(const DirectoryHandle& parent, const std::string& name, DirectoryHandle& dir,
                      bool& viaLink, bool* madeHere) {
  viaLink = false;
  if (madeHere != nullptr) *madeHere = false;
  const std::string path = joinPath(parent.path, name);
  const std::wstring wide = longPathForm(path);
  const bool made = ::CreateDirectoryW(wide.c_str(), nullptr) != 0;
  if (!made && ::GetLastError() == ERROR_DISK_FULL) noteWriteFailure(ENOSPC);
  // Links and junctions below the destination are not followed: whose they
  // are is not asked here, so none is trusted.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return false;
  if (!openDirectory(path, dir)) return false;
  if (madeHere != nullptr) *madeHere = made;
  return true;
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

bool listDirectoryIn(const DirectoryHandle& dir, DirectoryListing& listing, std::string* failure) {
  // Two reads here: the kind of an entry costs nothing more on Windows than
  // the listing itself, and this path is not the one deep trees are timed on.
  std::string dirsFailure;
  const bool sawFiles = listEntries(dir.path, "*", true, false, listing.files, failure);
  const bool sawDirs = listEntries(dir.path, "*", false, true, listing.dirs, &dirsFailure);
  if (failure != nullptr && failure->empty()) *failure = dirsFailure;
  return sawFiles || sawDirs;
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

RoomLeft roomLeftIn(const DirectoryHandle& dir) {
  RoomLeft room;
  ULARGE_INTEGER available{};
  if (::GetDiskFreeSpaceExW(longPathForm(withTrailingSeparator(dir.path)).c_str(), &available,
                            nullptr, nullptr) != 0)
    room.bytes = static_cast<std::int64_t>(
        std::min<ULONGLONG>(available.QuadPart, std::numeric_limits<std::int64_t>::max()));
  return room;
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

// Takes fd into dir when it is a directory; closes it otherwise. readable
// tells whether fd was opened for reading.
bool hold(int fd, DirectoryHandle& dir, std::string* failure, bool readable = false) {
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
  dir.owner = static_cast<std::uint32_t>(status.st_uid);
  dir.group = static_cast<std::uint32_t>(status.st_gid);
  dir.givesItsGroup = (status.st_mode & S_ISGID) != 0;
  dir.readable = readable;
  return true;
}

// Opens the directory name of at (AT_FDCWD for a path) to be held, with
// extraFlags: for reading, so that its listing needs no descriptor of its
// own, or where it may be searched but not read, as a path.
int openToHold(int at, const char* name, int extraFlags, bool& readable) {
  readable = true;
  const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
  if (fd >= 0 || errno != EACCES) return fd;
  readable = false;
  return ::openat(at, name, kHoldFlags | extraFlags);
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

namespace {

// Opens path one level at a time from the root or the working directory,
// links followed as a whole path's open follows them; with make, a level
// that is missing is made first. A path longer than PATH_MAX is opened so.
bool openByLevels(const std::string& path, bool make, DirectoryHandle& dir, std::string* failure) {
  int at = ::open(!path.empty() && path[0] == '/' ? "/" : ".", kHoldFlags);
  std::size_t start = 0;
  while (at >= 0 && start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string level = path.substr(start, end - start);
    start = end + 1;
    if (level.empty()) continue;
    if (make) (void)::mkdirat(at, level.c_str(), 0777);
    const int next = ::openat(at, level.c_str(), kHoldFlags);
    const int error = errno;
    ::close(at);
    errno = error;
    at = next;
  }
  return hold(at, dir, failure);
}

}  // namespace

bool openDirectory(const std::string& path, DirectoryHandle& dir, std::string* failure) {
  bool readable = false;
  const int fd = openToHold(AT_FDCWD, path.empty() ? "." : path.c_str(), 0, readable);
  if (fd < 0 && errno == ENAMETOOLONG) return openByLevels(path, false, dir, failure);
  return hold(fd, dir, failure, readable);
}

bool openOrMakeDirectory(const std::string& path, DirectoryHandle& dir) {
  if (path.size() < PATH_MAX) {
    (void)ensureDirectory(withTrailingSeparator(path));
    return openDirectory(path, dir);
  }
  return openByLevels(path, true, dir, nullptr);
}

bool openSubdirectory(const DirectoryHandle& parent, const std::string& name, DirectoryHandle& dir,
                      bool& viaLink, std::string* failure) {
  // A plain directory opens at the first call; only a name that does not is
  // asked whether it is a link, and then followed.
  viaLink = false;
  bool readable = false;
  int fd = openToHold(parent.descriptor, name.c_str(), O_NOFOLLOW, readable);
  if (fd < 0) {
    const int error = errno;
    struct stat status {};
    viaLink = ::fstatat(parent.descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISLNK(status.st_mode);
    if (viaLink)
      fd = openToHold(parent.descriptor, name.c_str(), 0, readable);
    else
      errno = error;
  }
  return hold(fd, dir, failure, readable);
}

bool makeSubdirectory(const DirectoryHandle& parent, const std::string& name, DirectoryHandle& dir,
                      bool& viaLink, bool* madeHere) {
  viaLink = false;
  if (madeHere != nullptr) *madeHere = false;
  const bool made = ::mkdirat(parent.descriptor, name.c_str(), 0777) == 0;
  if (!made) noteWriteFailure(errno);
  // Opened without following: a link there is judged before it is used.
  bool readable = false;
  const int fd = openToHold(parent.descriptor, name.c_str(), O_NOFOLLOW, readable);
  if (hold(fd, dir, nullptr, readable)) {
    if (madeHere != nullptr) *madeHere = made;
    return true;
  }
  struct stat before {};
  // A link with other hard links (to a link of root's such as /var/run,
  // say) may have been planted by whoever may write parent: it counts as
  // the running user's only where parent is that user's too.
  if (::fstatat(parent.descriptor, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISLNK(before.st_mode) || before.st_uid != ::geteuid() ||
      (before.st_nlink > 1 && parent.owner != static_cast<std::uint32_t>(::geteuid())))
    return false;
  DirectoryHandle followed;
  const int followedFd = openToHold(parent.descriptor, name.c_str(), 0, readable);
  if (!hold(followedFd, followed, nullptr, readable)) return false;
  struct stat after {};
  if (::fstatat(parent.descriptor, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameLink(before, after))
    return false;
  viaLink = true;
  dir.close();
  dir.descriptor = followed.descriptor;
  dir.identity = followed.identity;
  dir.owner = followed.owner;
  dir.group = followed.group;
  dir.givesItsGroup = followed.givesItsGroup;
  dir.readable = followed.readable;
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

namespace {

// Reads every entry of dir but "." and ".." once, handing each to take with
// whether it is a directory. False when the directory held no such entry
// or could not be read at all; failure then or on an early end gets why.
template <class Take>
bool readEntries(const DirectoryHandle& dir, std::string* failure, Take&& take) {
  if (failure != nullptr) failure->clear();
  int fd = -1;
#if defined(__GLIBC__)
  bool ownDescriptor = true;
  // A handle held for reading is read from its start on its own
  // descriptor; any other needs one of its own.
  if (dir.readable && ::lseek(dir.descriptor, 0, SEEK_SET) == 0) {
    fd = dir.descriptor;
    ownDescriptor = false;
  }
#endif
  if (fd < 0) fd = ::openat(dir.descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    noteOpenFailure(error);
    if (failure != nullptr) *failure = reasonText(error);
    return false;
  }
  bool sawEntry = false;
  // One entry of the listing, with the kind the listing gave (DT_UNKNOWN
  // where the file system gives none).
  const auto one = [&](const char* entryName, unsigned char kind) {
    const std::string name = entryName;
    if (name == "." || name == "..") return;
    sawEntry = true;
    // A link counts as what it leads to, so a link to a directory is a
    // directory and a broken link (whose status cannot be had) a file.
    bool directory = kind == DT_DIR;
    if (kind == DT_LNK || kind == DT_UNKNOWN) {
      struct stat status {};
      directory = ::fstatat(fd, entryName, &status, 0) == 0 && S_ISDIR(status.st_mode);
    }
    take(name, directory);
  };
  int error = 0;
#if defined(__GLIBC__)
  // The kernel's records read straight into a buffer: a stream (fdopendir)
  // would first check the descriptor with three calls more per directory.
  alignas(struct dirent64) char records[32768];
  for (;;) {
    const ssize_t got = ::getdents64(fd, records, sizeof records);
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the kernel's record layout
      const auto* entry = reinterpret_cast<const struct dirent64*>(records + at);
      at += entry->d_reclen;
      one(entry->d_name, entry->d_type);
    }
  }
  if (ownDescriptor) ::close(fd);
#else
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    error = errno;
    noteOpenFailure(error);
    if (failure != nullptr) *failure = reasonText(error);
    ::close(fd);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
#if defined(DT_DIR)
    one(entry->d_name, entry->d_type);
#else
    one(entry->d_name, DT_UNKNOWN);
#endif
  }
  ::closedir(stream);
#endif
  if (error != 0 && failure != nullptr) *failure = reasonText(error);
  return sawEntry;
}

}  // namespace

bool listDirectoryIn(const DirectoryHandle& dir, DirectoryListing& listing, std::string* failure) {
  listing.files.clear();
  listing.dirs.clear();
  const bool sawEntry = readEntries(dir, failure, [&](const std::string& name, bool directory) {
    (directory ? listing.dirs : listing.files).push_back(name);
  });
  std::sort(listing.files.begin(), listing.files.end());
  std::sort(listing.dirs.begin(), listing.dirs.end());
  return sawEntry;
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

RoomLeft roomLeftIn(const DirectoryHandle& dir) {
  RoomLeft room;
  // An O_PATH descriptor serves fstatvfs too.
  struct statvfs status {};
  if (::fstatvfs(dir.descriptor, &status) != 0) return room;
  constexpr auto kMost = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  if (status.f_files != 0)
    room.entries = static_cast<std::int64_t>(std::min<unsigned long long>(status.f_favail, kMost));
  const unsigned long long blocks = status.f_bavail;
  const unsigned long long blockBytes = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
  room.bytes = static_cast<std::int64_t>(
      blockBytes != 0 && blocks > kMost / blockBytes ? kMost : blocks * blockBytes);
  return room;
}

#endif
