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
#include <limits>
#include <string>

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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

bool replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

#endif
