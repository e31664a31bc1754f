// A running count of bytes that the threads reading or writing a file add
// to as the bytes really move, and that another thread reads at any moment:
// what the terminal's status line shows of a run's progress.
#pragma once

#include <atomic>
#include <cstdint>

class ByteCount {
 public:
  void add(std::uint64_t bytes) { bytes_.fetch_add(bytes, std::memory_order_relaxed); }
  [[nodiscard]] std::uint64_t total() const { return bytes_.load(std::memory_order_relaxed); }
  // Returns the count and starts it again from 0, losing no byte added
  // meanwhile.
  [[nodiscard]] std::uint64_t takeAll() { return bytes_.exchange(0, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> bytes_{0};
};
