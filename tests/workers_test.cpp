// The pieces a run with several workers stands on: the pool, the memory
// budget, the gate a file passes alone, the ordered report, how
// PELMORA_THREADS is read and what the default is.

#include "cli/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/control_groups.h"
#include "platform/memory_budget.h"
#include "platform/process_limits.h"
#include "platform/turn_gate.h"
#include "platform/work_pool.h"
#include "walk/ordered_report.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#endif
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace {

void shortSleep() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(Workers, PelmoraThreadsIsAWholeNumberOrTheDefault) {
  const struct {
    const char* value;
    int expected;
  } cases[] = {
      {nullptr, 15}, {"", 15},
      {"1", 1},      {"4", 4},
      {"0", 15},     {"-2", 15},
      {"+3", 15},    {" 3", 15},
      {"3 ", 15},    {"3x", 15},
      {"0008", 8},   {"1024", 1024},
      {"1025", 15},  {"99999999999999999999", 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    EXPECT_EQ(workersFrom(c.value, 15), c.expected);
  }
}

#if defined(__linux__)
TEST(Workers, TheDefaultIsTheProcessorsTheProcessMayRunOn) {
  // As taskset would leave it: a thread's own affinity mask is what the
  // program's first thread asks about.
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) processors.push_back(cpu);
  const double quota = readControlGroupLimits().processors;
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (count > processors.size() || (quota > 0 && quota < static_cast<double>(count))) continue;
    SCOPED_TRACE(count);
    int seen = 0;
    std::thread restricted([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t i = 0; i < count; ++i) CPU_SET(processors[i], &some);
      if (sched_setaffinity(0, sizeof some, &some) == 0) seen = usableProcessors();
    });
    restricted.join();
    EXPECT_EQ(seen, static_cast<int>(count));
  }
}
#endif

#if defined(_WIN32)
TEST(Workers, TheDefaultIsTheProcessorsOfTheProcessAffinityMask) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_NE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system), 0);
  const DWORD_PTR lowest = process & (~process + 1);
  if (process == lowest) GTEST_SKIP() << "one processor: every default is one worker";
  ASSERT_NE(SetProcessAffinityMask(GetCurrentProcess(), lowest), 0);
  const int seen = usableProcessors();
  (void)SetProcessAffinityMask(GetCurrentProcess(), process);
  EXPECT_EQ(seen, 1);
}
#endif

#if !defined(_WIN32)
TEST(Workers, TheOpenFileLimitIsRaisedToTheHardOne) {
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_max == RLIM_INFINITY || before.rlim_max < 64)
    GTEST_SKIP() << "no usable hard limit";
  struct rlimit lowered = before;
  lowered.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  raiseOpenFileLimit();
  struct rlimit after {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  (void)setrlimit(RLIMIT_NOFILE, &before);
}
#endif

#if defined(__linux__)
// The size of this process's descriptor table, as the kernel reports it.
long descriptorTableSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("FDSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// Sized once, the table holds 4096 descriptors, and the descriptor used to
// size it is closed again; one already open at that number (inherited) is
// left open.
TEST(Workers, TheDescriptorTableIsSizedWithoutLeavingADescriptor) {
  if (openFileLimit() < 4096) GTEST_SKIP() << "a limit of fewer than 4096 descriptors";
  prepareDescriptorTable();
  EXPECT_GE(descriptorTableSize(), 4096);
  EXPECT_EQ(fcntl(4095, F_GETFD), -1);
  ASSERT_EQ(dup2(1, 4095), 4095);
  prepareDescriptorTable();
  EXPECT_NE(fcntl(4095, F_GETFD), -1);
  EXPECT_EQ(close(4095), 0);
}
#endif

TEST(WorkPool, OneWorkerRunsEachJobAtOnceOnTheCallingThread) {
  WorkPool pool;
  pool.start(1);
  EXPECT_EQ(pool.workerCount(), 1);
  std::vector<int> order;
  const std::thread::id caller = std::this_thread::get_id();
  for (int i = 0; i < 3; ++i) {
    pool.submit([&, i] {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      order.push_back(i);
    });
    EXPECT_EQ(order.size(), static_cast<std::size_t>(i + 1));  // before submit returned
  }
  std::vector<std::function<void()>> pieces;
  for (int i = 3; i < 6; ++i) pieces.push_back([&, i] { order.push_back(i); });
  pool.runPieces(pieces);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(WorkPool, EveryWorkerWaitingOnPiecesStillFinishes) {
  // Every worker runs a job that cuts itself into pieces and waits for
  // them: with no idle worker left the waiting ones must run the pieces.
  for (const int workers : {2, 4, 8}) {
    SCOPED_TRACE(workers);
    WorkPool pool;
    pool.start(workers);
    std::atomic<int> piecesRun{0};
    std::atomic<int> jobsDone{0};
    for (int job = 0; job < 3 * workers; ++job) {
      pool.submit([&] {
        std::vector<std::function<void()>> pieces;
        for (int i = 0; i < 16; ++i) pieces.push_back([&] { ++piecesRun; });
        pool.runPieces(pieces);
        ++jobsDone;
      });
    }
    pool.stop();
    EXPECT_EQ(jobsDone.load(), 3 * workers);
    EXPECT_EQ(piecesRun.load(), 3 * workers * 16);
  }
}

TEST(WorkPool, JobsRunAtOnceOnSeveralThreads) {
  WorkPool pool;
  pool.start(4);
  ASSERT_EQ(pool.workerCount(), 4);
  // Each job waits until all four have started: this ends only when four
  // run at the same time.
  std::atomic<int> started{0};
  for (int i = 0; i < 4; ++i)
    pool.submit([&] {
      ++started;
      while (started.load() < 4) shortSleep();
    });
  pool.stop();
  EXPECT_EQ(started.load(), 4);
}

TEST(WorkPool, PiecesOfTheLastJobStillSpreadOverTheWorkersWhileStopping) {
  // The walk hands in its last file and stops the pool at once; that file
  // then cuts its work into pieces, which must still run side by side.
  WorkPool pool;
  pool.start(4);
  std::atomic<int> started{0};
  std::atomic<bool> together{true};
  pool.submit([&] {
    std::vector<std::function<void()>> pieces;
    for (int i = 0; i < 4; ++i) {
      pieces.push_back([&] {
        ++started;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (started.load() < 4 && std::chrono::steady_clock::now() < giveUp) shortSleep();
        if (started.load() < 4) together = false;
      });
    }
    pool.runPieces(pieces);
  });
  pool.stop();
  EXPECT_TRUE(together.load());
}

TEST(MemoryBudget, TakersTogetherNeverHoldMoreThanTheLimit) {
  MemoryBudget budget(100);
  std::atomic<std::int64_t> held{0};
  std::atomic<bool> overLimit{false};
  std::vector<std::thread> takers;
  for (int t = 0; t < 8; ++t) {
    takers.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        const std::int64_t bytes = 10 + (t * 7 + round * 13) % 60;
        const bool alone = budget.take(bytes, false);
        EXPECT_FALSE(alone);
        const std::int64_t now = held += bytes;
        if (now > 100) overLimit = true;
        std::this_thread::yield();
        held -= bytes;
        budget.give(bytes, alone);
      }
    });
  }
  for (std::thread& taker : takers) taker.join();
  EXPECT_FALSE(overLimit.load());
  // And what fits together is held together: these return at once.
  EXPECT_FALSE(budget.take(40, false));
  EXPECT_FALSE(budget.take(60, false));
}

TEST(MemoryBudget, ALargeOrAloneRequestWaitsUntilNothingElseIsHeld) {
  for (const bool large : {true, false}) {
    SCOPED_TRACE(large ? "larger than the limit" : "asked to be alone");
    MemoryBudget budget(100);
    ASSERT_FALSE(budget.take(30, false));
    std::atomic<bool> granted{false};
    std::thread waiter([&] {
      EXPECT_TRUE(budget.take(large ? 500 : 10, !large));
      granted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(granted.load());
    // Asked after the waiter, so served after it, and only once it is done.
    std::atomic<bool> laterGranted{false};
    std::thread later([&] {
      EXPECT_FALSE(budget.take(10, false));
      laterGranted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(laterGranted.load());
    budget.give(30, false);
    waiter.join();
    EXPECT_TRUE(granted.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(laterGranted.load());  // the alone holder still holds
    budget.give(large ? 500 : 10, true);
    later.join();
    EXPECT_TRUE(laterGranted.load());
    budget.give(10, false);
  }
}

TEST(MemoryBudget, ARequestAboveTheCeilingIsRefused) {
  MemoryBudget budget(100, 250);
  EXPECT_TRUE(budget.fits(250));
  EXPECT_FALSE(budget.fits(251));
  // Between the limit and the ceiling a request is still served, alone.
  EXPECT_TRUE(budget.take(200, false));
  budget.give(200, true);
}

TEST(TurnGate, ATurnAloneWaitsForThoseInsideAndKeepsNewcomersOut) {
  TurnGate gate;
  gate.enter();
  gate.enter();  // two beside each other
  std::atomic<bool> alone{false};
  std::thread waiter([&] {
    const GateTurn turn(gate, true);
    alone = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    alone = false;
  });
  while (gate.waitingAlone() != 1) shortSleep();
  EXPECT_FALSE(alone.load());
  // Come after the one waiting to be alone: in only once it has left.
  std::atomic<bool> newcomerIn{false};
  std::atomic<bool> sawAlone{false};
  std::thread newcomer([&] {
    const GateTurn turn(gate, false);
    newcomerIn = true;
    if (alone.load()) sawAlone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(newcomerIn.load());
  gate.leave();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(alone.load());  // one is still inside
  gate.leave();
  waiter.join();
  newcomer.join();
  EXPECT_TRUE(newcomerIn.load());
  EXPECT_FALSE(sawAlone.load());
}

TEST(OrderedReport, ALineGoesOutOnceItAndEveryLineBeforeItAreComplete) {
  std::ostringstream out;
  std::ostringstream err;
  OrderedReport report;
  report.add(out, "[in]");
  const std::uint64_t a = report.reserve(out);
  const std::uint64_t b = report.reserve(err);
  const std::uint64_t c = report.reserve(out);
  report.add(out, "  [in/sub]");
  EXPECT_EQ(out.str(), "[in]\n");
  report.complete(c, "c.wav Okay");
  report.complete(b, "cannot list");
  EXPECT_EQ(out.str(), "[in]\n");
  EXPECT_EQ(err.str(), "");
  report.complete(a, "a.wav Okay");
  EXPECT_EQ(out.str(), "[in]\na.wav Okay\nc.wav Okay\n  [in/sub]\n");
  EXPECT_EQ(err.str(), "cannot list\n");
  report.waitUntilAtMost(0);  // nothing waits: returns at once
}
