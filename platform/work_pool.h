// A pool of worker threads for the run's independent jobs: whole files, and
// the pieces one large file's conversion is cut into. Pieces go before files,
// so a file already started finishes before new ones begin, and a thread
// waiting for its pieces runs queued pieces itself instead of sleeping,
// which keeps a pool whose every worker waits on pieces from standing still.
//
// With one worker there are no threads at all: every job runs at once on
// the thread that hands it in, in the order handed in.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "platform/thread_annotations.h"

class WorkPool {
 public:
  WorkPool() = default;
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;
  ~WorkPool() { stop(); }

  // Starts the threads for workers > 1. Threads the system refuses leave
  // fewer workers; with none the pool runs jobs inline. Called once, by the
  // thread that owns the pool, before any job is handed in.
  void start(int workers);
  // How many jobs can run at once: the threads, or 1 inline.
  [[nodiscard]] int workerCount() const;

  // Queues a job; inline it runs before submit returns. Jobs must not throw.
  void submit(std::function<void()> job) EXCLUDES(lock_);
  // Runs every job of jobs, in parallel where workers are free, and returns
  // when all have finished. Callable from inside a job.
  void runPieces(std::vector<std::function<void()>>& jobs) EXCLUDES(lock_);
  // Runs what is queued, and what the jobs running queue, then ends the
  // threads. Called by the thread that owns the pool, never from a job.
  void stop() EXCLUDES(lock_);

 private:
  struct Piece {
    std::function<void()> job;
    // The count of the runPieces call that queued it, read and written
    // with lock_ held.
    int* pending = nullptr;
  };

  void workerLoop() EXCLUDES(lock_);
  // Runs one queued piece, releasing lock_ while it runs; false when none.
  bool runOnePiece() REQUIRES(lock_);

  Mutex lock_;
  std::condition_variable workArrived_;  // or stopping
  std::condition_variable pieceDone_;
  std::deque<Piece> pieces_ GUARDED_BY(lock_);
  std::deque<std::function<void()>> files_ GUARDED_BY(lock_);
  int filesRunning_ GUARDED_BY(lock_) = 0;
  bool stopping_ GUARDED_BY(lock_) = false;
  // Changed only by start and stop, on the owning thread, while no worker
  // runs (before the first starts, after the last is joined); the workers
  // and the jobs only read it.
  std::vector<std::thread> threads_;
};
