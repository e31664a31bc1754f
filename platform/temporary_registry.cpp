// How the registry of temporaries records, forgets and removes.
#include "platform/temporary_registry.h"

#include "platform/file_access.h"

void TemporaryRegistry::remember(const TemporaryPlace& place) {
  const MutexLock guard(pathsLock);
  paths.insert(place);
}

void TemporaryRegistry::forget(const TemporaryPlace& place) {
  {
    const MutexLock guard(pathsLock);
    paths.erase(place);
  }
  forgotten.notify_all();
}

void TemporaryRegistry::discard(const TemporaryPlace& place) {
  (void)removeFileIn(*place.first, place.second);
  forget(place);
}

void TemporaryRegistry::removeAll() {
  closing.store(true, std::memory_order_release);
  const WriterLock exclusive(steps);
  closed = true;
  const MutexLock guard(pathsLock);
  // What cannot be removed yet (open on Windows) stays for its save.
  std::erase_if(
      paths, [](const TemporaryPlace& place) { return removeFileIn(*place.first, place.second); });
}

#if defined(_WIN32)
bool TemporaryRegistry::waitUntilNoneLeft(std::chrono::milliseconds timeout) {
  MutexLock guard(pathsLock);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!paths.empty())
    if (!guard.waitUntil(forgotten, deadline)) return paths.empty();
  return true;
}
#endif

TemporaryRegistry& processTemporaries() {
  // Deliberately leaked: see the header.
  static auto* registry = new TemporaryRegistry;
  return *registry;
}
