// How the registry of temporaries records, forgets and removes.
#include "platform/temporary_registry.h"

#include "platform/file_access.h"

bool TemporaryRegistry::holds(const std::string& path) {
  const std::lock_guard<std::mutex> guard(pathsLock);
  return paths.count(path) != 0;
}

void TemporaryRegistry::remember(const std::string& path) {
  const std::lock_guard<std::mutex> guard(pathsLock);
  paths.insert(path);
}

void TemporaryRegistry::forget(const std::string& path) {
  const std::lock_guard<std::mutex> guard(pathsLock);
  paths.erase(path);
}

void TemporaryRegistry::removeAll() {
  closing.store(true, std::memory_order_release);
  const std::unique_lock<std::shared_mutex> exclusive(steps);
  closed = true;
  const std::lock_guard<std::mutex> guard(pathsLock);
  for (const std::string& path : paths) (void)removeFile(path);
  paths.clear();
}

TemporaryRegistry& processTemporaries() {
  // Deliberately leaked: see the header.
  static auto* registry = new TemporaryRegistry;
  return *registry;
}
