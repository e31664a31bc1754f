// The files a run has written, by identity, so that the walk never reads one
// of them again under another name (a link to it). Workers add to it as
// their saves succeed, the walk asks it before it hands in a file.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "platform/file_system.h"

struct WrittenFiles {
  std::mutex lock;
  std::set<FileIdentity> files;

  // Called with a saved file's identity before the file takes its name: a
  // walk that meets it under any name, however soon, finds it here.
  void remember(const FileIdentity& identity);
  [[nodiscard]] bool holds(const FileIdentity& identity);
};
