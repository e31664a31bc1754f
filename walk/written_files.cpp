/*
 * Records and looks up file identities in one set, under one lock.
 */
#include "walk/written_files.h"

void WrittenFiles::remember(const FileIdentity& identity) {
  const MutexLock hold(lock_);
  // Inserting an identity already held changes nothing.
  files_.insert(identity);
}

bool WrittenFiles::holds(const FileIdentity& identity) {
  const MutexLock hold(lock_);
  return files_.count(identity) != 0;
}
