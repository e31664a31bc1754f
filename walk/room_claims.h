// The room on the destination that the files in flight may still need, and
// whether the run has found its destination short of room. Before a file
// beside others writes, it claims the most its conversion can take; a claim
// that the folder's file system could not hold beside the claims of the
// files in flight is refused, and the run is short of room from then on:
// the refused file runs alone, and the files still to come run one at a
// time in the order of the report (folder_spread.h), as in a run of one
// worker. Files claim in the walk's order: a file claims (or runs alone)
// only once every file chosen before it holds its claim or is done, so a file
// kept waiting by the machine is never passed by later ones that would
// take its room. So the files that fit, when not all of them do, are the
// ones a run of one worker fits, and none beside others is refused room it
// would have had there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <set>

#include "platform/directory_handle.h"
#include "platform/thread_annotations.h"
#include "platform/turn_gate.h"

class RoomClaims {
 public:
  // The next file's place in the walk's order; the walk asks, in its order.
  [[nodiscard]] std::uint64_t nextOrder() { return handedOut_.fetch_add(1); }
  // The file of that place has started: files after it wait for it.
  void begin(std::uint64_t order) EXCLUDES(lock_);
  // It no longer holds files after it back (it holds its claim, needs
  // none, or is done); again is harmless.
  void settle(std::uint64_t order) EXCLUDES(lock_);
  // Waits until every started file before order has settled.
  void waitForTurn(std::uint64_t order) EXCLUDES(lock_);
  // True when bytes are claimed (taken says how many; order settles);
  // false when the run is short of room already, or when folder's file
  // system lacks them beside the claims held (short from then on): the
  // file then runs alone, in its turn. A file system that will not say how
  // much it has left refuses nothing.
  // It waits for its turn first, unless a file waits to pass turns alone.
  [[nodiscard]] bool claim(const DirectoryHandle& folder, std::uint64_t bytes, std::uint64_t order,
                           TurnGate& turns, std::uint64_t& taken) EXCLUDES(lock_);
  // Gives back what claim took.
  void release(std::uint64_t bytes) EXCLUDES(lock_);
  // From now on the run is short of room, for whatever reason.
  void setShort() { short_.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool isShort() const { return short_.load(std::memory_order_relaxed); }

 private:
  Mutex lock_;
  std::condition_variable settled_;  // with lock_: a file settled
  std::uint64_t claimed_ GUARDED_BY(lock_) = 0;
  std::set<std::uint64_t> unsettled_ GUARDED_BY(lock_);  // started, not settled
  std::atomic<std::uint64_t> handedOut_{0};
  std::atomic<bool> short_{false};
};

// One file's claim, given back when it goes.
class RoomClaim {
 public:
  explicit RoomClaim(RoomClaims& of) : claims_(of) {}
  RoomClaim(const RoomClaim&) = delete;
  RoomClaim& operator=(const RoomClaim&) = delete;
  ~RoomClaim() {
    if (bytes_ != 0) claims_.release(bytes_);
  }

  // As RoomClaims::claim; at most once.
  [[nodiscard]] bool take(const DirectoryHandle& folder, std::uint64_t bytes, std::uint64_t order,
                          TurnGate& turns) {
    return claims_.claim(folder, bytes, order, turns, bytes_);
  }

 private:
  RoomClaims& claims_;
  std::uint64_t bytes_ = 0;
};

// One file's place in the order of claims, from its start to its end.
class RoomTurn {
 public:
  RoomTurn(RoomClaims& of, std::uint64_t order) : claims_(of), order_(order) {
    claims_.begin(order_);
  }
  RoomTurn(const RoomTurn&) = delete;
  RoomTurn& operator=(const RoomTurn&) = delete;
  ~RoomTurn() { claims_.settle(order_); }

 private:
  RoomClaims& claims_;
  std::uint64_t order_;
};
