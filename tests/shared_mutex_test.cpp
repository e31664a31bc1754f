// The shared lock under threads that race to its first use: every reader
// holds it, so no writer comes in while any of them is still reading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/thread_annotations.h"

TEST(SharedMutex, ReadersThatRaceToItsFirstUseAllHoldIt) {
  constexpr int kReaders = 6;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    SharedMutex mutex;
    std::atomic<bool> go{false};
    std::atomic<int> holding{0};
    std::atomic<bool> writerIn{false};
    std::atomic<int> readersWhoSawTheWriter{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
      readers.emplace_back([&, r] {
        while (!go.load()) std::this_thread::yield();
        mutex.lock_shared();
        ++holding;
        while (holding.load() < kReaders) std::this_thread::yield();
        // Released one after another: a reader that held nothing would
        // still be reading when the writer, let in by the others, came.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * r));
        if (writerIn.load()) ++readersWhoSawTheWriter;
        mutex.unlock_shared();
      });
    go.store(true);
    while (holding.load() < kReaders) std::this_thread::yield();
    std::thread writer([&] {
      mutex.lock();
      writerIn.store(true);
      mutex.unlock();
    });
    for (std::thread& reader : readers) reader.join();
    writer.join();
    EXPECT_EQ(readersWhoSawTheWriter.load(), 0);
  }
}
