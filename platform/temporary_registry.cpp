// How the registry of temporaries records, forgets and removes.
#include "platform/temporary_registry.h"

#include "platform/file_access.h"

void TemporaryRegistry::remember(const TemporaryPlace& place) {
  const std::lock_guard<std::mutex> guard(pathsLock);
  paths.insert(place);
}

void TemporaryRegistry::forget(const TemporaryPlace& place) {
  {
    const std::lock_guard<std::mutex> guard(pathsLock);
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
  const std::unique_lock<std::shared_mutex> exclusive(steps);
  closed = true;
  const std::lock_guard<std::mutex> guard(pathsLock);
  // What cannot be removed yet (open on Windows) stays for its save.
  std::erase_if(
      paths, [](const TemporaryPlace& place) { return removeFileIn(*place.first, place.second); });
}

bool TemporaryRegistry::waitUntilNoneLeft(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(pathsLock);
  return forgotten.wait_for(guard, timeout, [this] { return paths.empty(); });
}

TemporaryRegistry& processTemporaries() {
  // Deliberately leaked: see the header.
  static auto* registry = new TemporaryRegistry;
  return *registry;
}
