// Platform layer for platform/file_access.h. The Windows branch widens the
// UTF-8 paths for the _w* calls, uses _fseeki64/_ftelli64, creates with
// _O_EXCL (fopen's "x" is a C11 addition that msvcrt, the C runtime
// mingw-w64 links against, does not implement: Wine's ignores it and
// truncates an existing file) and
// replaces with MoveFileExW; the same tests run it under Wine.
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64  // 64-bit off_t for fseeko/ftello on 32-bit hosts
#endif

#include "platform/file_access.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "platform/native_path.h"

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

constexpr const char* kTemporaryStem = ".pelmora-tmp-";

#if defined(_WIN32)
// Never throws: bytes that are not UTF-8 are widened to U+FFFD.
std::wstring widen(const std::string& path) {
  return wideFromUtf8(path);
}
#endif

}  // namespace

std::string temporaryPathBeside(const std::string& target, std::uint64_t serial) {
  std::string path = target.substr(0, directoryPartLength(target));
  path += kTemporaryStem;
  path += std::to_string(serial);
  return path;
}

namespace {

// The file the name leads to when it is a symbolic link to something that
// exists; the name itself otherwise (a dangling link is replaced).
std::string writeThroughPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path name = toPath(path);
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(name, ec))) return path;
  const std::filesystem::path target = std::filesystem::canonical(name, ec);
  std::string text;
  if (ec || !fromPath(target, text)) return path;
  return text;
}

}  // namespace

bool isTemporaryName(const std::string& name) {
  const std::string stem = kTemporaryStem;
  if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
  for (std::size_t i = stem.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

#if defined(_WIN32)

std::FILE* openForReading(const std::string& path) {
  return ::_wfopen(widen(path).c_str(), L"rb");
}

bool fileLength(std::FILE* file, std::uint64_t& length) {
  if (::_fseeki64(file, 0, SEEK_END) != 0) return false;
  const __int64 end = ::_ftelli64(file);
  if (end < 0 || ::_fseeki64(file, 0, SEEK_SET) != 0) return false;
  length = static_cast<std::uint64_t>(end);
  return true;
}

bool seekTo(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) return false;
  return ::_fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::FILE* createNewFile(const std::string& path, bool& alreadyExists) {
  alreadyExists = false;
  const int fd =
      ::_wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    alreadyExists = errno == EEXIST;
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "wb");
  if (file == nullptr) {
    ::_close(fd);
    ::_wremove(widen(path).c_str());
  }
  return file;
}

SaveTarget inspectSaveTarget(const std::string& path) {
  SaveTarget target;
  target.path = writeThroughPath(path);
  const DWORD attributes = ::GetFileAttributesW(widen(target.path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    target.replaces = true;
    // MoveFileExW refuses to replace a read-only file (Wine does not);
    // asking first makes both builds agree.
    target.writable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  }
  return target;
}

void adoptPermissions(std::FILE*, const SaveTarget&) {}

bool syncToDevice(std::FILE* file) {
  return ::_commit(::_fileno(file)) == 0;
}

bool syncDirectoryOf(const std::string&) {
  return true;
}

bool replaceFile(const std::string& from, const std::string& to) {
  return ::MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool removeFile(const std::string& path) {
  return ::_wremove(widen(path).c_str()) == 0;
}

#else  // POSIX

std::FILE* openForReading(const std::string& path) {
  // O_NONBLOCK only so that opening a FIFO cannot hang; it is cleared again
  // before any read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat status {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}

bool fileLength(std::FILE* file, std::uint64_t& length) {
  if (::fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t end = ::ftello(file);
  if (end < 0 || ::fseeko(file, 0, SEEK_SET) != 0) return false;
  length = static_cast<std::uint64_t>(end);
  return true;
}

bool seekTo(std::FILE* file, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::FILE* createNewFile(const std::string& path, bool& alreadyExists) {
  alreadyExists = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    alreadyExists = errno == EEXIST;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
  }
  return file;
}

namespace {

// The directory part of file, "." for a bare name.
std::string directoryOf(const std::string& file) {
  const std::size_t cut = directoryPartLength(file);
  return cut == 0 ? std::string(".") : file.substr(0, cut);
}

// The umask, read once before main while there is one thread: reading it
// means setting it, which would race with other threads creating files.
const mode_t kCreationMask = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}();

}  // namespace

SaveTarget inspectSaveTarget(const std::string& path) {
  SaveTarget target;
  target.path = writeThroughPath(path);
  struct stat status {};
  if (::stat(target.path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    target.replaces = true;
    target.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
    target.owner = static_cast<std::uint32_t>(status.st_uid);
    target.group = static_cast<std::uint32_t>(status.st_gid);
    // rename() needs only the directory's permission; the file's own is
    // what opening it for writing would ask.
    target.writable = ::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) == 0;
  }
  return target;
}

void adoptPermissions(std::FILE* file, const SaveTarget& target) {
  const int fd = ::fileno(file);
  if (!target.replaces) {
    (void)::fchmod(fd, 0666 & ~kCreationMask);
    return;
  }
  auto mode = static_cast<mode_t>(target.mode);
  const auto owner = static_cast<uid_t>(target.owner);
  const auto group = static_cast<gid_t>(target.group);
  // Owner and group first: changing them clears the set-id bits. A user
  // who may not give the file away may still give it one of their groups.
  if (::fchown(fd, owner, group) != 0) {
    mode &= ~static_cast<mode_t>(S_ISUID);
    if (::fchown(fd, static_cast<uid_t>(-1), group) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
  }
  (void)::fchmod(fd, mode);
}

bool syncToDevice(std::FILE* file) {
  return ::fsync(::fileno(file)) == 0;
}

bool syncDirectoryOf(const std::string& file) {
  const int fd = ::open(directoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

#endif
