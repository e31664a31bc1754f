// How a file's save treats a name where nothing stands yet, and whom it
// tells before the finished file takes its name.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/byte_count.h"
#include "platform/file_access.h"
#include "platform/file_system.h"

struct SaveOptions {
  // Who may do what to the source: a new file is created with its bits
  // less the umask, and no conversion is more open than its source
  // (bitsTheSourceAllows in file_access.h).
  SourceAccess source;
  // Called with the identity of the finished file before it takes its
  // name, so that whoever watches for it knows it before anyone can see it.
  std::function<void(const FileIdentity&)> beforeRename;
  // Where every byte written is counted, when set (for the status line).
  ByteCount* writtenCount = nullptr;
};
