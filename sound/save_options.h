// How a file's save treats a name where nothing stands yet, and whom it
// tells before the finished file takes its name.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/file_system.h"

struct SaveOptions {
  // POSIX permission bits a new file is created with, less the umask: a
  // conversion is never more readable than its source.
  std::uint32_t newFileMode = 0666;
  // Called with the identity of the finished file before it takes its
  // name, so that whoever watches for it knows it before anyone can see it.
  std::function<void(const FileIdentity&)> beforeRename;
};
