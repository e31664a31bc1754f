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
#include <mutex>
#include <thread>
#include <vector>

struct WorkPool {
  struct Piece {
    std::function<void()> job;
    int* pending = nullptr;  // of the runPieces call that queued it
  };

  std::mutex lock;
  std::condition_variable workArrived;  // or stopping
  std::condition_variable pieceDone;
  std::deque<Piece> pieces;
  std::deque<std::function<void()>> files;
  std::vector<std::thread> threads;
  int filesRunning = 0;
  bool stopping = false;

  WorkPool() = default;
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;
  ~WorkPool() { stop(); }

  // Starts the threads for workers > 1. Threads the system refuses leave
  // fewer workers; with none the pool runs jobs inline.
  void start(int workers);
  // How many jobs can run at once: the threads, or 1 inline.
  [[nodiscard]] int workerCount() const;

  // Queues a job; inline it runs before submit returns. Jobs must not throw.
  void submit(std::function<void()> job);
  // Runs every job of jobs, in parallel where workers are free, and returns
  // when all have finished. Callable from inside a job.
  void runPieces(std::vector<std::function<void()>>& jobs);
  // Runs what is queued, and what the jobs running queue, then ends the
  // threads.
  void stop();

  void workerLoop();
  // Runs one queued piece with lock held on entry and exit; false when none.
  bool runOnePiece(std::unique_lock<std::mutex>& held);
};
