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
  // Reads up to count bytes at offset into out; returns how many arrived,
  // fewer only at the end of the file or on an error.
  [[nodiscard]] std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) const;
  void close();
};
