// A budget of bytes shared by threads that each need a large amount of
// memory for a while: the whole-file buffers of the files in flight. Takers
// are served in the order they ask, so a large request is not passed over
// for ever by smaller ones. A request larger than the whole budget, or one
// that asks to be alone, waits until nothing else is held and then holds the
// budget alone until it gives it back: whatever the budget, every request is
// eventually served. Memory the allocator keeps for reuse is handed back to
// the system before a request is served alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// What the memory of this process can grow to: physical memory, or less
// when a limit on the process's address space or data says so.
[[nodiscard]] std::int64_t usableMemoryBytes();

struct MemoryBudget {
  std::int64_t limit = 0;

  std::mutex lock;
  std::condition_variable changed;
  std::int64_t held = 0;
  int holders = 0;
  bool heldAlone = false;
  std::uint64_t nextTicket = 0;
  std::uint64_t serving = 0;

  explicit MemoryBudget(std::int64_t bytes) : limit(bytes) {}

  // Waits until bytes may be held; true when they are held alone (asked
  // for, or larger than the limit), false when beside others.
  bool take(std::int64_t bytes, bool alone);
  // Gives back what take granted, with take's answer.
  void give(std::int64_t bytes, bool wasAlone);
};

// One taker's share, given back when it goes.
struct BudgetShare {
  MemoryBudget& budget;
  std::int64_t bytes = 0;
  bool taken = false;
  bool alone = false;

  explicit BudgetShare(MemoryBudget& of) : budget(of) {}
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;
  ~BudgetShare() { giveBack(); }

  // At most one share is held at a time: a second take gives the first back.
  void take(std::int64_t amount, bool mustBeAlone) {
    giveBack();
    alone = budget.take(amount, mustBeAlone);
    bytes = amount;
    taken = true;
  }
  void giveBack() {
    if (taken) budget.give(bytes, alone);
    taken = false;
  }
};
