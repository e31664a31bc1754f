// The temporaries this process has on disk, so that a run stopped by a
// signal can remove them before it ends. A save records its temporary as it
// creates it and forgets it once it is renamed over its target or removed;
// the signal's handler removes every one still recorded and closes the
// registry, after which no save creates another.
//
// The invariant: each step that changes whether a temporary exists (create
// and record, rename and forget, remove and forget) runs as a whole under
// the shared side of one lock, and removeAll takes its exclusive side. So
// when removeAll holds the lock no step is half done: every temporary of
// this process on disk is recorded, and once the registry is closed no step
// creates one and none renames one. Workers share the lock and never wait
// for each other; they wait only while removeAll runs.
//
// removeAll removes every temporary, open or not, and the process ends
// right after it. On Windows a temporary still open for writing is deleted
// as its last handle closes, at the latest as the process ends (its name
// may stand until then); one that cannot be removed at all (another
// program holds it without sharing its deletion) stays recorded, and its
// save, when it comes to the rename, finds the registry closed and removes
// it instead; waitUntilNoneLeft waits for that.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <string>
#include <utility>

#include "platform/directory_handle.h"
#include "platform/thread_annotations.h"

// A temporary as the registry knows it: the name in the directory its save
// holds open. The handle outlives the entry, since the save that records a
// temporary keeps its directory until it forgets it.
using TemporaryPlace = std::pair<const DirectoryHandle*, std::string>;

class TemporaryRegistry {
 public:
  // Runs create (which makes the temporary name in dir and returns whether
  // it did) and records it when it did. False, and create is not run, once
  // the registry is closed.
  template <class Create>
  [[nodiscard]] bool create(const DirectoryHandle& dir, const std::string& name, Create&& create)
      EXCLUDES(steps) {
    if (closing.load(std::memory_order_acquire)) return false;
    const ReaderLock step(steps);
    if (closed) return false;
    if (!create()) return false;
    remember({&dir, name});
    return true;
  }
  // Runs finish (a rename of the temporary name in dir, or its removal) and
  // forgets it when finish succeeds; its result. A failed rename leaves
  // the temporary recorded until the save removes it. Once the registry is
  // closed, removes the temporary instead of running finish, and gives
  // false.
  template <class Finish>
  bool finish(const DirectoryHandle& dir, const std::string& name, Finish&& finish)
      EXCLUDES(steps) {
    const ReaderLock step(steps);
    if (closed) {
      discard({&dir, name});
      return false;
    }
    const bool done = finish();
    if (done) forget({&dir, name});
    return done;
  }
  // Runs publish (which gives a complete file that was never recorded, an
  // unnamed one, its name) as a step, and gives its result; false, and
  // publish is not run, once the registry is closed: after a stop no save
  // gives a file its name.
  template <class Publish>
  [[nodiscard]] bool publish(Publish&& publish) EXCLUDES(steps) {
    if (closing.load(std::memory_order_acquire)) return false;
    const ReaderLock step(steps);
    if (closed) return false;
    return publish();
  }

  // Closes the registry and removes every recorded temporary it can. Waits
  // for the steps under way; a step that starts later finds the registry
  // closed.
  void removeAll() EXCLUDES(steps);
#if defined(_WIN32)
  // Waits until no temporary is recorded, at most timeout; true when none
  // is. Windows only: elsewhere removeAll removes every one, open or not.
  [[nodiscard]] bool waitUntilNoneLeft(std::chrono::milliseconds timeout) EXCLUDES(pathsLock);
#endif

 private:
  // Each within a step.
  void remember(const TemporaryPlace& place) REQUIRES_SHARED(steps) EXCLUDES(pathsLock);
  void forget(const TemporaryPlace& place) REQUIRES_SHARED(steps) EXCLUDES(pathsLock);
  // Removes and forgets.
  void discard(const TemporaryPlace& place) REQUIRES_SHARED(steps) EXCLUDES(pathsLock);

  // Set before removeAll waits for the lock, so that no new step keeps it
  // waiting (a reader-preferring lock would let a steady stream of steps
  // pass it).
  std::atomic<bool> closing{false};
  // Shared by every step, exclusive in removeAll.
  SharedMutex steps;
  bool closed GUARDED_BY(steps) = false;
  // Taken inside a step, so several workers may record at once.
  Mutex pathsLock;
  std::set<TemporaryPlace> paths GUARDED_BY(pathsLock);
  std::condition_variable forgotten;  // with pathsLock: paths shrank
};

// The registry of this process's saves. Never destroyed, so that a signal
// that comes while the process exits still finds it.
[[nodiscard]] TemporaryRegistry& processTemporaries();
