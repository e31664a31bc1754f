// Platform layer for platform/file_access.h. The Windows branch widens the
// UTF-8 paths for the _w* calls, creates with _O_EXCL (fopen's "x" is a C11
// addition that msvcrt, the C runtime mingw-w64 links against, does not
// implement: Wine's ignores it and truncates an existing file) and replaces
// with MoveFileExW; the same tests run it under Wine.

#include "platform/file_access.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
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

namespace {

// The file the name leads to when it is a symbolic link to something that
// exists; the name itself otherwise (a dangling link is replaced).
std::string writeThroughPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path name = toSystemPath(path);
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

std::FILE* createNewFile(const std::string& path, bool, bool& alreadyExists) {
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
    return nullptr;
  }
  unbuffered(file);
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

std::FILE* createNewFile(const std::string& path, bool ownerOnly, bool& alreadyExists) {
  alreadyExists = false;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
  if (fd < 0) {
    alreadyExists = errno == EEXIST;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  unbuffered(file);
  return file;
}

namespace {

// The directory part of file, "." for a bare name.
std::string directoryOf(const std::string& file) {
  const std::size_t cut = directoryPartLength(file);
  return cut == 0 ? std::string(".") : file.substr(0, cut);
}

}  // namespace

SaveTarget inspectSaveTarget(const std::string& path) {
  SaveTarget target;
  target.path = path;
  struct stat status {};
  // The name's own status serves unless it is a link: one query for a
  // new file or a plain one.
  if (::lstat(path.c_str(), &status) != 0) return target;
  if (S_ISLNK(status.st_mode)) {
    target.path = writeThroughPath(path);
    if (::stat(target.path.c_str(), &status) != 0) return target;
  }
  if (!S_ISDIR(status.st_mode)) {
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
  // A new file was created with the bits it keeps.
  if (!target.replaces) return;
  const int fd = ::fileno(file);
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
