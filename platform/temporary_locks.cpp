// How a temporary is marked and how the sweep tells a live temporary from a
// stale one (see temporary_locks.h).
#include "platform/temporary_locks.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_access.h"
#include "platform/native_path.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(_WIN32)

std::FILE* createMarkedTemporary(const DirectoryHandle& dir, const std::string& name,
                                 std::uint32_t mode, bool& alreadyExists, TemporaryHold&) {
  return createNewFileIn(dir, name, mode, alreadyExists);
}

void markUnnamedTemporary(std::FILE*) {}

void releaseTemporary(TemporaryHold&) {}

namespace {

// Removes the entry name of dir when it is a regular temporary file that no
// save holds open.
void removeIfStale(const DirectoryHandle& dir, const std::string& name,
                   const std::filesystem::file_status& status) {
  // A link or junction is a reparse point, never a regular file here.
  if (!std::filesystem::is_regular_file(status)) return;
  // Opened alone, to be deleted as it is closed: that fails for a
  // temporary still open, whose save is alive.
  const HANDLE alone = ::CreateFileW(
      toSystemPath(joinPath(dir.path, name)).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (alone != INVALID_HANDLE_VALUE) ::CloseHandle(alone);
}

}  // namespace

void removeStaleTemporaries(const DirectoryHandle& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(toSystemPath(dir.path), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name;
    if (!fromPath(it->path().filename(), name) || !isTemporaryName(name)) continue;
    std::error_code kind;
    removeIfStale(dir, name, it->symlink_status(kind));
  }
}

void removeStaleTemporariesAmong(const DirectoryHandle& dir,
                                 const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!isTemporaryName(name)) continue;
    std::error_code kind;
    removeIfStale(dir, name,
                  std::filesystem::symlink_status(toSystemPath(joinPath(dir.path, name)), kind));
  }
}

#else  // POSIX

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the entry name of the directory open as dirFd when it is a
// regular temporary file nobody holds locked.
void removeIfStale(int dirFd, const char* name) {
  struct stat named {};
  // Looked at before it is opened: no link is followed, no device or FIFO
  // opened.
  if (::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
  // For writing where it may: NFS emulates flock with record locks, whose
  // exclusive kind needs a descriptor open for writing.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int descriptor = ::openat(dirFd, name, O_RDWR | kFlags);
  if (descriptor < 0) descriptor = ::openat(dirFd, name, O_RDONLY | kFlags);
  if (descriptor < 0) return;
  struct stat opened {};
  if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && sameFile(opened, named) &&
      ::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
    // The name must still be this file: another sweep may have removed it
    // and a save taken the name since it was opened.
    struct stat now {};
    if (::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, opened))
      (void)::unlinkat(dirFd, name, 0);
  }
  ::close(descriptor);
}

}  // namespace

std::FILE* createMarkedTemporary(const DirectoryHandle& dir, const std::string& name,
                                 std::uint32_t mode, bool& alreadyExists, TemporaryHold& hold) {
  std::FILE* file = createNewFileIn(dir, name, mode, alreadyExists);
  if (file == nullptr) return nullptr;
  const int descriptor = ::fileno(file);
  bool lost = false;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    // Held already: only a sweep locks a file it did not create, and it
    // removes what it holds. Not waited for, so a sweep that stops (a
    // process suspended) holds up no save. Any other failure is a file
    // system without flock: the temporary stays unmarked, and sweeps there
    // cannot lock either, so they remove nothing.
    lost = errno == EWOULDBLOCK;
  } else {
    // A sweep may have removed it between its creation and the lock.
    struct stat status {};
    lost = ::fstat(descriptor, &status) == 0 && status.st_nlink == 0;
  }
  if (lost) {
    (void)std::fclose(file);
    alreadyExists = true;
    return nullptr;
  }
  // The lock belongs to the open file, which this descriptor keeps open
  // after the stream is closed, until the rename.
  hold.descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  return file;
}

void markUnnamedTemporary(std::FILE* file) {
  // Nobody else can hold a file that has no name yet.
  (void)::flock(::fileno(file), LOCK_EX | LOCK_NB);
}

void releaseTemporary(TemporaryHold& hold) {
  if (hold.descriptor >= 0) ::close(hold.descriptor);
  hold.descriptor = -1;
}

void removeStaleTemporaries(const DirectoryHandle& dir) {
  DirectoryListing listing;
  (void)listDirectoryIn(dir, listing);
  removeStaleTemporariesAmong(dir, listing.files);
}

void removeStaleTemporariesAmong(const DirectoryHandle& dir,
                                 const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (isTemporaryName(name)) removeIfStale(dir.descriptor, name.c_str());
}

#endif
