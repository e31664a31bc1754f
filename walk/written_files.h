// The files a run has written, by identity, so that the walk never reads one
// of them again under another name (a link to it). Workers add to it as
// their saves succeed, the walk asks it before it hands in a file.
#pragma once

#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/thread_annotations.h"

class WrittenFiles {
 public:
  // Called with a saved file's identity before the file takes its name: a
  // walk that meets it under any name, however soon, finds it here.
  void remember(const FileIdentity& identity) EXCLUDES(lock_);
  [[nodiscard]] bool holds(const FileIdentity& identity) EXCLUDES(lock_);

 private:
  Mutex lock_;
  std::set<FileIdentity> files_ GUARDED_BY(lock_);
};
