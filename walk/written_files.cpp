#include "walk/written_files.h"

void WrittenFiles::remember(const FileIdentity& identity) {
  const std::lock_guard<std::mutex> hold(lock);
  files.insert(identity);
}

bool WrittenFiles::holds(const FileIdentity& identity) {
  const std::lock_guard<std::mutex> hold(lock);
  return files.count(identity) != 0;
}
