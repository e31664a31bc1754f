// The Windows branch opens with CreateFileW (sharing as the C runtime's
// fopen does) and reads with ReadFile at an OVERLAPPED offset; POSIX uses
// open, fstat and pread.
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64  // 64-bit off_t for pread on 32-bit hosts
#endif

#include "platform/input_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/process_limits.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/file_system.h"
#include "platform/windows_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(_WIN32)

bool InputFile::openIn(const DirectoryHandle& dir, const std::string& name) {
  close();
  const std::wstring wide = longPathForm(joinPath(dir.path, name));
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_TOO_MANY_OPEN_FILES) noteOpenFailure(EMFILE);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    CloseHandle(file);
    return false;
  }
  handle = file;
  length = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

std::size_t InputFile::readAt(std::uint64_t offset, void* out, std::size_t count) const {
  std::size_t done = 0;
  while (done < count) {
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    OVERLAPPED at{};
    const std::uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle), static_cast<char*>(out) + done, asked, &got, &at) ||
        got == 0)
      break;
    done += got;
  }
  return done;
}

void InputFile::close() {
  if (handle != nullptr) CloseHandle(static_cast<HANDLE>(handle));
  handle = nullptr;
  length = 0;
}

#else  // POSIX

namespace {

// O_NONBLOCK only so that opening a FIFO cannot hang; the file is then
// refused. It has no effect on reading a regular file.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// Takes an open descriptor (or a failed open's -1) into file and measures
// it.
bool measure(int fd, InputFile& file) {
  if (fd < 0) {
    noteOpenFailure(errno);
    return false;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    ::close(fd);
    return false;
  }
  file.descriptor = fd;
  file.length = static_cast<std::uint64_t>(status.st_size);
  file.permissions = static_cast<std::uint32_t>(status.st_mode & 0777);
  return true;
}

}  // namespace

bool InputFile::openIn(const DirectoryHandle& dir, const std::string& name) {
  close();
  return measure(::openat(dir.descriptor, name.c_str(), kOpenFlags), *this);
}

std::size_t InputFile::readAt(std::uint64_t offset, void* out, std::size_t count) const {
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t position = offset + done;
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    // One call reads at most about 2 GiB on Linux; larger counts loop.
    const std::size_t asked = std::min<std::size_t>(count - done, std::size_t{1} << 30);
    const ssize_t got =
        ::pread(descriptor, static_cast<char*>(out) + done, asked, static_cast<off_t>(position));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the end, or an error: the caller sees the shortfall
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void InputFile::close() {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
  length = 0;
}

#endif
