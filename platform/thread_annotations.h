// Clang's thread-safety analysis for the state threads share: a mutex type
// the analysis knows, a scoped lock for it, and the attributes that say
// which mutex guards which member and what a function needs held. With
// clang and -Wthread-safety a member read or written without its mutex,
// or a lock taken twice, fails to compile; other compilers see plain
// mutexes and no attributes.
//
// This header stands alone (the standard library only), so that the
// converter, which uses no other layer, can annotate its caches too.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define PELMORA_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define PELMORA_THREAD_ATTRIBUTE(x)
#endif

// On a type: it is a lock the analysis tracks.
#define CAPABILITY(name) PELMORA_THREAD_ATTRIBUTE(capability(name))
// On an RAII type: it holds a lock from construction to destruction.
#define SCOPED_CAPABILITY PELMORA_THREAD_ATTRIBUTE(scoped_lockable)
// On a member: read or written only with the named mutex held.
#define GUARDED_BY(x) PELMORA_THREAD_ATTRIBUTE(guarded_by(x))
// On a pointer member: what it points to is guarded by the named mutex.
#define PT_GUARDED_BY(x) PELMORA_THREAD_ATTRIBUTE(pt_guarded_by(x))
// On a function: the caller holds the mutex (exclusively, or at least
// shared), or must not hold it.
#define REQUIRES(...) PELMORA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) PELMORA_THREAD_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
#define EXCLUDES(...) PELMORA_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// On a function: it takes or releases the mutex for its caller.
#define ACQUIRE(...) PELMORA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) PELMORA_THREAD_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) PELMORA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) PELMORA_THREAD_ATTRIBUTE(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) PELMORA_THREAD_ATTRIBUTE(release_generic_capability(__VA_ARGS__))
// On a function whose locking the analysis cannot follow; say why beside it.
#define NO_THREAD_SAFETY_ANALYSIS PELMORA_THREAD_ATTRIBUTE(no_thread_safety_analysis)

// std::mutex under a name the analysis tracks. Waiting on a condition
// releases and retakes it inside MutexLock::wait, which the analysis treats
// as held throughout, as the guarded state's invariant requires.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope; it can be released and retaken inside it
// (for work done outside the lock) and waited on with a condition.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }
  // Sleeps until notified (or woken spuriously): the caller loops on its
  // condition.
  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  template <typename Predicate>
  void wait(std::condition_variable& condition, Predicate ready) {
    condition.wait(lock_, ready);
  }
  // As wait, but gives up at deadline: false when it passed unnotified.
  template <typename Clock, typename Duration>
  bool waitUntil(std::condition_variable& condition,
                 const std::chrono::time_point<Clock, Duration>& deadline) {
    return condition.wait_until(lock_, deadline) == std::cv_status::no_timeout;
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

// std::shared_mutex under a name the analysis tracks: many readers or one
// writer.
class CAPABILITY("shared mutex") SharedMutex {
 public:
  // Taken once here, before any other thread can see it. The mingw-w64
  // threads library sets up a lock on its first use, and of several
  // threads that use it first at once all but one get an error instead
  // of the lock, which std::shared_mutex does not check: they would go on
  // holding nothing.
  SharedMutex() {
    mutex_.lock();
    mutex_.unlock();
  }
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  void lock_shared() ACQUIRE_SHARED() { mutex_.lock_shared(); }
  void unlock_shared() RELEASE_SHARED() { mutex_.unlock_shared(); }

 private:
  std::shared_mutex mutex_;
};

// Holds a SharedMutex exclusively for its scope.
class SCOPED_CAPABILITY WriterLock {
 public:
  explicit WriterLock(SharedMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~WriterLock() RELEASE() { mutex_.unlock(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  SharedMutex& mutex_;
};

// Holds a SharedMutex shared for its scope.
class SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(SharedMutex& mutex) ACQUIRE_SHARED(mutex) : mutex_(mutex) {
    mutex_.lock_shared();
  }
  ~ReaderLock() RELEASE() { mutex_.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex& mutex_;
};
