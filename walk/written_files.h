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

  // Called after the save of path succeeded, before its line is complete:
  // a walk that waits for the lines in flight then finds every one here.
  void remember(const std::string& path);
  [[nodiscard]] bool holds(const FileIdentity& identity);
};
