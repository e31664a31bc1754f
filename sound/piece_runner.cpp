/*
 * Jobs draw piece numbers from one shared atomic counter until it passes count or a failure sets
 * the stop flag.
 */
#include "sound/piece_runner.h"

#include <algorithm>
#include <atomic>

bool takePieces(const PieceRunner& runner, std::size_t jobs, std::uint64_t count,
                const std::function<bool(std::size_t job, std::uint64_t k)>& take) {
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> stopped{false};
  const auto work = [&](std::size_t j) {
    // With count 3, draws of 3 or more just end a job's loop.
    for (std::uint64_t k = next++; k < count && !stopped; k = next++) {
      if (!take(j, k)) {
        stopped = true;
        return;
      }
    }
  };
  const std::size_t used = static_cast<std::size_t>(std::min<std::uint64_t>(jobs, count));
  if (used <= 1) {
    if (count > 0) work(0);
    return !stopped;
  }
  std::vector<std::function<void()>> batch;
  batch.reserve(used);
  // j is copied, as the loop moves on; work is referenced and outlives the batch.
  for (std::size_t j = 0; j < used; ++j) batch.emplace_back([&work, j] { work(j); });
  runner(batch);
  return !stopped;
}
