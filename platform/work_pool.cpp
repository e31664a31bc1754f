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
  threads.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) {
    try {
      threads.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error&) {
      break;  // out of threads or of memory for stacks: run with fewer
    }
  }
  // A single thread would only add a hand-over to every job.
  if (threads.size() == 1) stop();
}

int WorkPool::workerCount() const {
  return threads.empty() ? 1 : static_cast<int>(threads.size());
}

void WorkPool::submit(std::function<void()> job) {
  if (threads.empty()) {
    job();
    return;
  }
  {
    const std::lock_guard<std::mutex> guard(lock);
    files.push_back(std::move(job));
  }
  workArrived.notify_one();
}

bool WorkPool::runOnePiece(std::unique_lock<std::mutex>& held) {
  if (pieces.empty()) return false;
  Piece piece = std::move(pieces.front());
  pieces.pop_front();
  held.unlock();
  piece.job();
  held.lock();
  if (--*piece.pending == 0) pieceDone.notify_all();
  return true;
}

void WorkPool::runPieces(std::vector<std::function<void()>>& jobs) {
  if (threads.empty()) {
    for (std::function<void()>& job : jobs) job();
    return;
  }
  int pending = static_cast<int>(jobs.size());
  std::unique_lock<std::mutex> held(lock);
  for (std::function<void()>& job : jobs) pieces.push_back({std::move(job), &pending});
  workArrived.notify_all();
  while (pending > 0) {
    // Any file's pieces will do: each one run here is one less to wait for.
    if (!runOnePiece(held)) pieceDone.wait(held);
  }
}

void WorkPool::workerLoop() {
  std::unique_lock<std::mutex> held(lock);
  for (;;) {
    if (runOnePiece(held)) continue;
    if (!files.empty()) {
      std::function<void()> job = std::move(files.front());
      files.pop_front();
      ++filesRunning;
      held.unlock();
      job();
      held.lock();
      // The last file gone, nothing can queue pieces any more.
      if (--filesRunning == 0 && stopping) workArrived.notify_all();
      continue;
    }
    // A file still running may yet cut its conversion into pieces for the
    // others, so stopping waits for it too.
    if (stopping && filesRunning == 0) return;
    workArrived.wait(held);
  }
}

void WorkPool::stop() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  workArrived.notify_all();
  for (std::thread& thread : threads) thread.join();
  threads.clear();
  stopping = false;
}
