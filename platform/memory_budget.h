// A budget of bytes shared by threads that each need a large amount of
// memory for a while: the read and output buffers of the files in flight. Takers
// are served in the order they ask, so a large request is not passed over
// for ever by smaller ones. A request larger than the whole budget, or one
// that asks to be alone, waits until nothing else is held and then holds the
// budget alone until it gives it back: whatever the budget, every request is
// eventually served, unless it is above the budget's ceiling: what a hard
// memory limit leaves. Memory the allocator keeps for reuse is handed back
// to the system before a request is served alone.
//
// A limit on address space or data (ulimit -v, -d) makes an allocation
// fail, which a file survives: it gives its memory back and is tried again
// alone. A control group's memory limit does not: past it the kernel
// reclaims page cache and then kills the process. So under one, no file
// may be given more than the ceiling, which keeps a margin below the limit
// for what the budget does not count:
// - the anonymous memory already charged when the run starts (this
//   process's own, and that of everyone else in the group);
// - the workers' stacks and the working state of the pieces of a large
//   file's conversion on every worker, the filter designs, the report, the
//   listings, heap fragmentation, page tables and the kernel's own memory
//   charged to the group: kReservedBytes, and a sixteenth of the limit;
// - the page cache of the files read and written, charged to the group
//   too. Pages read are clean and pages written are dirty until written
//   back; the kernel reclaims both (waiting for the write-back) before it
//   kills, so they need room only while the output buffer and the pages
//   it is copied into stand side by side, which the caller counts in what
//   it asks of fits().
// And the budget itself is at most half of the ceiling: freed buffers the
// heap keeps for reuse (work_pool.cpp) are still charged to the group but
// no longer counted in the budget. They are never more than the budget
// once held, so those and the buffers held now stay below the ceiling
// together; before a file runs alone they are handed back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <limits>

#include "platform/thread_annotations.h"

// Bytes of the margin below a control group's limit, beside a sixteenth of
// the limit itself.
inline constexpr std::int64_t kReservedBytes = 48 << 20;

struct MemoryLimits {
  // What the memory of this process can grow to: physical memory, or less
  // when a limit on the process's address space or data, or a control
  // group's memory limit (platform/control_groups.h), says so.
  std::int64_t usable = 0;
  // The most one file may hold, even alone: what a control group's limit
  // leaves less the margin above; the largest int64 without one.
  std::int64_t ceiling = 0;
};
[[nodiscard]] MemoryLimits processMemoryLimits();

class MemoryBudget {
 public:
  explicit MemoryBudget(std::int64_t bytes,
                        std::int64_t most = std::numeric_limits<std::int64_t>::max())
      : limit_(bytes), ceiling_(most) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // False for a request that must be refused without waiting: more than
  // the ceiling.
  [[nodiscard]] bool fits(std::int64_t bytes) const { return bytes <= ceiling_; }

  // Waits until bytes may be held; true when they are held alone (asked
  // for, or larger than the limit), false when beside others.
  bool take(std::int64_t bytes, bool alone) EXCLUDES(lock_);
  // Gives back what take granted, with take's answer.
  void give(std::int64_t bytes, bool wasAlone) EXCLUDES(lock_);

 private:
  const std::int64_t limit_;
  const std::int64_t ceiling_;

  Mutex lock_;
  std::condition_variable changed_;
  std::int64_t held_ GUARDED_BY(lock_) = 0;
  int holders_ GUARDED_BY(lock_) = 0;
  bool heldAlone_ GUARDED_BY(lock_) = false;
  // Tickets in the order of asking; the one equal to serving_ goes next.
  std::uint64_t nextTicket_ GUARDED_BY(lock_) = 0;
  std::uint64_t serving_ GUARDED_BY(lock_) = 0;
};

// One taker's share, given back when it goes. Used by one thread only.
class BudgetShare {
 public:
  explicit BudgetShare(MemoryBudget& of) : budget_(of) {}
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;
  ~BudgetShare() { giveBack(); }

  // At most one share is held at a time: a second take gives the first back.
  void take(std::int64_t amount, bool mustBeAlone) {
    giveBack();
    alone_ = budget_.take(amount, mustBeAlone);
    bytes_ = amount;
    taken_ = true;
  }
  void giveBack() {
    if (taken_) budget_.give(bytes_, alone_);
    taken_ = false;
  }

  // Whether a share was taken, and whether the last one taken was held
  // alone; both stay as they were after giveBack.
  [[nodiscard]] bool taken() const { return taken_; }
  [[nodiscard]] bool alone() const { return alone_; }

 private:
  MemoryBudget& budget_;
  std::int64_t bytes_ = 0;
  bool taken_ = false;
  bool alone_ = false;
};
