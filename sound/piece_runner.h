// How one file's work is spread over threads without knowing who runs
// them: a runner of batches of jobs, and the one way the jobs of a file
// share out its pieces (each taking the next piece not yet taken).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Runs a batch of jobs, at once where it can, and returns when every one
// has run. Without run, each job runs in turn on the calling thread.
struct PieceRunner {
  std::function<void(std::vector<std::function<void()>>& jobs)> run;
  int width = 1;  // how many jobs run at once

  void operator()(std::vector<std::function<void()>>& jobs) const {
    if (run && width > 1 && jobs.size() > 1) {
      run(jobs);
      return;
    }
    for (auto& job : jobs) job();
  }
};

// Takes every piece k below count, spread over min(jobs, count) jobs run
// through runner (job 0 on this thread when there is one job): job j calls
// take(j, k) for the next k not yet taken until none is left, or until a
// call has returned false, after which no job takes another. True when
// every call returned true. Pieces may be taken in any order; take(j, ...)
// is only ever called from one thread at a time for one j.
[[nodiscard]] bool takePieces(const PieceRunner& runner, std::size_t jobs, std::uint64_t count,
                              const std::function<bool(std::size_t job, std::uint64_t k)>& take);
