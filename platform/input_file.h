// A file opened for reading whole, with as few system calls as that takes:
// one open, one status query (which gives the length as well), and reads at
// offsets straight into the caller's memory, never a seek. Reads at offsets
// leave nothing shared behind, so several threads may read pieces of one
// large file at once. Paths are UTF-8, as everywhere in the program.
//
// Nothing here throws; every failure is reported through the return value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_count.h"
#include "platform/directory_handle.h"

struct InputFile {
#if defined(_WIN32)
  void* handle = nullptr;  // a Windows HANDLE
#else
  int descriptor = -1;
#endif
  std::uint64_t length = 0;
  // POSIX permission bits of the file (of what a link leads to); what a
  // file without them would get elsewhere (0666).
  std::uint32_t permissions = 0666;
  // Its owner and group on POSIX; elsewhere the id -1, which is nobody's.
  std::uint32_t owner = 0xffffffffu;
  std::uint32_t group = 0xffffffffu;
  // Its modification and change times as it was opened, in the system's
  // units (on Windows only the last write).
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  // Where every byte read is counted, when set (for the status line).
  ByteCount* readCount = nullptr;

  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    close();
  }

  // Opens the entry name of dir, links followed, in untranslated byte mode
  // and measures it. False when it cannot be opened or is not a regular
  // file (a directory, a FIFO, a device); never waits on a FIFO.
  [[nodiscard]] bool openIn(const DirectoryHandle& dir, const std::string& name);
  // False when the file is no longer as it was when it was opened: another
  // length, or written or its status changed since (its change and
  // modification times), as a source rewritten in place while it is read.
  [[nodiscard]] bool unchangedSinceOpened() const;
  // Reads up to count bytes at offset into out; returns how many arrived,
  // fewer only at the end of the file or on an error.
  [[nodiscard]] std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) const;
  // Tells the system that the bytes [offset, offset + count) will be read
  // soon, so that it can start reading them from the disk now, while this
  // thread works on what it has: a hint only, which may do nothing (and
  // does nothing on Windows, whose cache reads ahead by itself).
  void willRead(std::uint64_t offset, std::uint64_t count) const;
  void close();
};
