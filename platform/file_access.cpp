// Platform layer for platform/file_access.h. The Windows branch widens the
// UTF-8 paths for the wide calls, creates with CreateFileW's CREATE_NEW
// (fopen's "x" is a C11 addition that msvcrt, the C runtime mingw-w64 links
// against, does not implement: Wine's ignores it and truncates an existing
// file) and replaces with MoveFileExW; the same tests run it under Wine.

#include "platform/file_access.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/native_path.h"
#include "platform/process_limits.h"
#include "platform/room_left.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/windows_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// The save writes its header and its samples in one call each; a stream
// buffer would only cut the samples into more system calls, and ask for
// the file's status to size itself.
void unbuffered(std::FILE* file) {
  (void)std::setvbuf(file, nullptr, _IONBF, 0);
}

constexpr const char* kTemporaryStem = ".pelmora-tmp-";

#if defined(_WIN32)
// Never throws: bytes that are not UTF-8 are widened to U+FFFD. A long
// path gets its long-path form.
std::wstring widen(const std::string& path) {
  return longPathForm(path);
}
#endif

}  // namespace

std::string temporaryPathBeside(const std::string& target, std::uint64_t serial) {
  std::string path = target.substr(0, directoryPartLength(target));
  path += kTemporaryStem;
  path += std::to_string(serial);
  return path;
}

std::uint32_t bitsTheSourceAllows(std::uint32_t bits, const SourceAccess& source,
                                  std::uint32_t group) {
  const std::uint32_t others = source.mode & 07;
  const std::uint32_t groupBits =
      group == source.group ? source.mode & 070 : source.mode & 070 & (others << 3);
  return bits & ((source.mode & 0700) | groupBits | others);
}

bool isTemporaryName(const std::string& name) {
  const std::string stem = kTemporaryStem;
  if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

#if defined(_WIN32)

std::FILE* createNewFileIn(const DirectoryHandle& dir, const std::string& name, std::uint32_t,
                           bool& alreadyExists) {
  alreadyExists = false;
  const std::wstring path = widen(joinPath(dir.path, name));
  // Shared for deletion, so that the stop on Ctrl-C removes a temporary
  // still being written (the system deletes it when its last handle
  // closes, at the latest as the process ends) instead of waiting for its
  // save. Not inheritable (no security attributes), as _O_NOINHERIT.
  const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    alreadyExists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    if (error == ERROR_TOO_MANY_OPEN_FILES) noteOpenFailure(EMFILE);
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) noteWriteFailure(ENOSPC);
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  std::FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
  if (file == nullptr) {
    noteOpenFailure(errno);
    if (fd >= 0) {
      ::_close(fd);
    } else {
      ::CloseHandle(handle);
    }
    ::_wremove(path.c_str());
    return nullptr;
  }
  unbuffered(file);
  return file;
}

std::FILE* createUnnamedFileIn(const DirectoryHandle&, std::uint32_t) {
  return nullptr;
}

LinkOutcome linkUnnamedFileIn(std::FILE*, const DirectoryHandle&, const std::string&) {
  return LinkOutcome::failed;
}

SaveTarget inspectSaveTarget(const DirectoryHandle& dir, const std::string& name,
                             const SourceAccess&) {
  SaveTarget target;
  const DWORD attributes = ::GetFileAttributesW(widen(joinPath(dir.path, name)).c_str());
  target.directory =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    target.replaces = true;
    // A link (a reparse point) is replaced, whatever it leads to.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return target;
    target.keepsPermissions = true;
    // MoveFileExW refuses to replace a read-only file (Wine does not);
    // asking first makes both builds agree.
    target.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  }
  return target;
}

std::uint32_t newFileBits(const DirectoryHandle&, const SourceAccess& source) {
  return source.mode;
}

void adoptPermissions(std::FILE*, const DirectoryHandle&, const SaveTarget&, const SourceAccess&) {}

bool openFileIdentity(std::FILE* file, FileIdentity& identity) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || ::GetFileInformationByHandle(handle, &info) == 0)
    return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

bool writeAt(std::FILE* file, std::uint64_t offset, const void* bytes, std::size_t count) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::size_t done = 0;
  while (done < count) {
    // Each call states its own offset, so calls on other threads at once
    // do not move this one's.
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(handle, static_cast<const char*>(bytes) + done, asked, &put, &at) ||
        put == 0) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) noteWriteFailure(ENOSPC);
      return false;
    }
    done += put;
  }
  return true;
}

bool syncToDevice(std::FILE* file) {
  return ::_commit(::_fileno(file)) == 0;
}

bool syncDirectory(const DirectoryHandle&) {
  return true;
}

bool replaceFileIn(const DirectoryHandle& dir, const std::string& from, const std::string& to) {
  return ::MoveFileExW(widen(joinPath(dir.path, from)).c_str(),
                       widen(joinPath(dir.path, to)).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool removeFileIn(const DirectoryHandle& dir, const std::string& name) {
  return ::_wremove(widen(joinPath(dir.path, name)).c_str()) == 0;
}

#else  // POSIX

std::FILE* createNewFileIn(const DirectoryHandle& dir, const std::string& name, std::uint32_t mode,
                           bool& alreadyExists) {
  alreadyExists = false;
  const int fd =
      ::openat(dir.descriptor, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               static_cast<mode_t>(mode & 0777));
  if (fd < 0) {
    alreadyExists = errno == EEXIST;
    noteOpenFailure(errno);
    noteWriteFailure(errno);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    noteOpenFailure(errno);
    ::close(fd);
    ::unlinkat(dir.descriptor, name.c_str(), 0);
    return nullptr;
  }
  unbuffered(file);
  return file;
}

#if defined(O_TMPFILE)

namespace {

// A link through /proc is how any user names an unnamed file; without /proc
// mounted (a bare container) none is made, since it might never get a name.
bool unnamedFilesLinkable() {
  static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
  return linkable;
}

// Linking by the descriptor itself (AT_EMPTY_PATH) saves the walk through
// /proc, but older kernels grant it only with CAP_DAC_READ_SEARCH and say
// ENOENT otherwise; once refused it is not asked again.
std::atomic<bool> linkByDescriptor{true};

}  // namespace

std::FILE* createUnnamedFileIn(const DirectoryHandle& dir, std::uint32_t mode) {
  if (!unnamedFilesLinkable()) return nullptr;
  // Without O_EXCL: the file may be given a name.
  const int fd = ::openat(dir.descriptor, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC,
                          static_cast<mode_t>(mode & 0777));
  if (fd < 0) {
    noteWriteFailure(errno);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  unbuffered(file);
  return file;
}

LinkOutcome linkUnnamedFileIn(std::FILE* file, const DirectoryHandle& dir,
                              const std::string& name) {
  const int fd = ::fileno(file);
  bool throughProc = !linkByDescriptor.load(std::memory_order_relaxed);
  int result = -1;
  if (!throughProc) {
    result = ::linkat(fd, "", dir.descriptor, name.c_str(), AT_EMPTY_PATH);
    if (result != 0 && errno == ENOENT) {
      linkByDescriptor.store(false, std::memory_order_relaxed);
      throughProc = true;
    }
  }
  if (throughProc) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    result = ::linkat(AT_FDCWD, self.c_str(), dir.descriptor, name.c_str(), AT_SYMLINK_FOLLOW);
  }
  if (result == 0) return LinkOutcome::linked;
  noteWriteFailure(errno);
  return errno == EEXIST ? LinkOutcome::nameTaken : LinkOutcome::failed;
}

#else

std::FILE* createUnnamedFileIn(const DirectoryHandle&, std::uint32_t) {
  return nullptr;
}

LinkOutcome linkUnnamedFileIn(std::FILE*, const DirectoryHandle&, const std::string&) {
  return LinkOutcome::failed;
}

#endif

namespace {

std::uint32_t runningUser() {
  static const auto user = static_cast<std::uint32_t>(::geteuid());
  return user;
}

// The group a file this process makes in dir gets.
std::uint32_t groupOfNewFile(const DirectoryHandle& dir) {
  static const auto own = static_cast<std::uint32_t>(::getegid());
  return dir.givesItsGroup ? dir.group : own;
}

// Whose word a name in dir stands for: the source's owner's or the running
// user's, who may have made it (a file of any other user's is planted).
bool trusted(std::uint32_t user, const SourceAccess& source) {
  return user == source.owner || user == runningUser();
}

}  // namespace

SaveTarget inspectSaveTarget(const DirectoryHandle& dir, const std::string& name,
                             const SourceAccess& source) {
  SaveTarget target;
  struct stat status {};
  // The name's own status: a link is judged as a link, never through it.
  if (::fstatat(dir.descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return target;
  target.directory = S_ISDIR(status.st_mode);
  if (target.directory) return target;
  target.replaces = true;
  if (S_ISLNK(status.st_mode)) return target;
  // rename() needs only the directory's permission; the file's own is
  // what opening it for writing would ask.
  target.writable = ::faccessat(dir.descriptor, name.c_str(), W_OK, AT_EACCESS) == 0;
  if (!S_ISREG(status.st_mode)) return target;
  const auto owner = static_cast<std::uint32_t>(status.st_uid);
  // A hard link may be made to another user's file by anyone who may read
  // and write it (or to any file, without protected_hardlinks): whoever
  // may write its folder may have planted it.
  target.keepsPermissions =
      trusted(owner, source) && (status.st_nlink <= 1 || trusted(dir.owner, source));
  if (!target.keepsPermissions) return target;
  target.mode = static_cast<std::uint32_t>(status.st_mode & 0777);
  target.owner = owner;
  target.group = static_cast<std::uint32_t>(status.st_gid);
  return target;
}

std::uint32_t newFileBits(const DirectoryHandle& dir, const SourceAccess& source) {
  return bitsTheSourceAllows(source.mode & 0777, source, groupOfNewFile(dir));
}

void adoptPermissions(std::FILE* file, const DirectoryHandle& dir, const SaveTarget& target,
                      const SourceAccess& source) {
  // A new file was created with the bits it keeps.
  if (!target.keepsPermissions) return;
  const int fd = ::fileno(file);
  // Owner and group first (a change of owner would clear set-ID bits, which
  // are dropped anyway). A user who may not give the file away may still
  // give it one of their groups; the bits are those the group it ends
  // with may have.
  std::uint32_t group = target.group;
  if (::fchown(fd, static_cast<uid_t>(target.owner), static_cast<gid_t>(group)) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group)) != 0)
    group = groupOfNewFile(dir);
  (void)::fchmod(fd, static_cast<mode_t>(bitsTheSourceAllows(target.mode, source, group)));
}

bool openFileIdentity(std::FILE* file, FileIdentity& identity) {
  struct stat status {};
  if (::fstat(::fileno(file), &status) != 0) return false;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.index = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

bool writeAt(std::FILE* file, std::uint64_t offset, const void* bytes, std::size_t count) {
  const int fd = ::fileno(file);
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t position = offset + done;
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    // One call writes at most about 2 GiB on Linux; larger counts loop.
    const std::size_t asked = std::min<std::size_t>(count - done, std::size_t{1} << 30);
    const ssize_t put =
        ::pwrite(fd, static_cast<const char*>(bytes) + done, asked, static_cast<off_t>(position));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) noteWriteFailure(errno);
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool syncToDevice(std::FILE* file) {
  if (::fsync(::fileno(file)) == 0) return true;
  noteWriteFailure(errno);
  return false;
}

bool syncDirectory(const DirectoryHandle& dir) {
  const int fd = ::openat(dir.descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    noteOpenFailure(errno);
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool replaceFileIn(const DirectoryHandle& dir, const std::string& from, const std::string& to) {
  if (::renameat(dir.descriptor, from.c_str(), dir.descriptor, to.c_str()) == 0) return true;
  noteWriteFailure(errno);
  return false;
}

bool removeFileIn(const DirectoryHandle& dir, const std::string& name) {
  return ::unlinkat(dir.descriptor, name.c_str(), 0) == 0;
}

#endif
