#include "platform/work_pool.h"

#include <system_error>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#endif

namespace {

// Costs of threads that glibc's defaults make larger than they need be.
//
// Each thread allocating gets a malloc arena of its own, whose heap grows
// and shrinks with mprotect as files of different sizes come and go; that
// takes the process's memory-map lock exclusively and stalls every other
// thread's page faults meanwhile. So freed buffers of up to 32 MiB stay in
// the heap for the next file instead of being handed back and faulted in
// afresh (about a tenth less time), up to 256 MiB of them, handed back
// before a file runs alone (memory_budget.cpp); larger buffers are mapped
// and unmapped as before. Below that threshold a thread's heap never
// shrinks, so every worker may keep an arena of its own: with one arena
// shared, 15 workers converting 20,000 small files spent a third of their
// time waiting for its lock.
//
// Under a limit on address space or data none is kept: a file that needs
// the most of what the limit leaves must find it free when it runs alone,
// as on one thread. There every thread's 8 MiB stack and 64 MiB arena
// reservation would count against the limit too, so the workers share the
// main arena and the threads made from here on get small stacks (the
// workers' frames hold a few small arrays, the buffers are on the heap).
// Without a limit reserved addresses cost nothing and the default stack
// stays.
#if defined(__GLIBC__)
// True under a limit on address space or data (ulimit -v, ulimit -d).
bool memoryLimited() {
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit bound {};
    if (getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY) return true;
  }
  return false;
}
#endif

void trimThreadOverhead(int workers) {
#if defined(__GLIBC__)
  if (!memoryLimited()) {
    (void)mallopt(M_ARENA_MAX, workers);
    (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return;
  }
  (void)mallopt(M_ARENA_MAX, 1);
  constexpr std::size_t kWorkerStack = 512 << 10;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    if (pthread_attr_setstacksize(&attributes, kWorkerStack) == 0)
      (void)pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
  }
#else
  (void)workers;
#endif
}

}  // namespace

void WorkPool::start(int workers) {
  if (workers <= 1) return;
  trimThreadOverhead(workers);
  threads_.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
      break;  // out of threads or of memory for stacks: run with fewer
    }
  }
  // A single thread would only add a hand-over to every job.
  if (threads_.size() == 1) stop();
}

int WorkPool::workerCount() const {
  return threads_.empty() ? 1 : static_cast<int>(threads_.size());
}

void WorkPool::submit(std::function<void()> job) {
  if (threads_.empty()) {
    job();
    return;
  }
  {
    const MutexLock guard(lock_);
    files_.push_back(std::move(job));
  }
  workArrived_.notify_one();
}

bool WorkPool::runOnePiece() {
  if (pieces_.empty()) return false;
  Piece piece = std::move(pieces_.front());
  pieces_.pop_front();
  // The caller's MutexLock still counts itself the owner; it is taken again
  // before the caller goes on.
  lock_.unlock();
  piece.job();
  lock_.lock();
  if (--*piece.pending == 0) pieceDone_.notify_all();
  return true;
}

void WorkPool::runPieces(std::vector<std::function<void()>>& jobs) {
  if (threads_.empty()) {
    for (std::function<void()>& job : jobs) job();
    return;
  }
  int pending = static_cast<int>(jobs.size());
  MutexLock held(lock_);
  for (std::function<void()>& job : jobs) pieces_.push_back({std::move(job), &pending});
  workArrived_.notify_all();
  while (pending > 0) {
    // Any file's pieces will do: each one run here is one less to wait for.
    if (!runOnePiece()) held.wait(pieceDone_);
  }
}

void WorkPool::workerLoop() {
  MutexLock held(lock_);
  for (;;) {
    if (runOnePiece()) continue;
    if (!files_.empty()) {
      std::function<void()> job = std::move(files_.front());
      files_.pop_front();
      ++filesRunning_;
      held.unlock();
      job();
      held.lock();
      // The last file gone, nothing can queue pieces any more.
      if (--filesRunning_ == 0 && stopping_) workArrived_.notify_all();
      continue;
    }
    // A file still running may yet cut its conversion into pieces for the
    // others, so stopping waits for it too.
    if (stopping_ && filesRunning_ == 0) return;
    held.wait(workArrived_);
  }
}

void WorkPool::stop() {
  {
    const MutexLock guard(lock_);
    stopping_ = true;
  }
  workArrived_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  // Every worker is gone: the lock is nobody else's now, taken only so
  // that the analysis sees stopping_ written under it.
  const MutexLock guard(lock_);
  stopping_ = false;
}
