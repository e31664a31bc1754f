#include "walk/room_claims.h"

#include <chrono>
#include <thread>

void RoomClaims::begin(std::uint64_t order) {
  const MutexLock guard(lock_);
  unsettled_.insert(order);
}

void RoomClaims::settle(std::uint64_t order) {
  {
    const MutexLock guard(lock_);
    if (unsettled_.erase(order) == 0) return;
  }
  settled_.notify_all();
}

void RoomClaims::waitForTurn(std::uint64_t order) {
  MutexLock guard(lock_);
  guard.wait(settled_,
             [&]() REQUIRES(lock_) { return unsettled_.empty() || *unsettled_.begin() >= order; });
}

bool RoomClaims::claim(const DirectoryHandle& folder, std::uint64_t bytes, std::uint64_t order,
                       TurnGate& turns, std::uint64_t& taken) {
  taken = 0;
  // Its turn: every file chosen before it holds its claim or is done. A
  // file that waits to be alone meanwhile (for memory, descriptors or room)
  // cannot enter while this one holds its place in the gate: it then runs
  // alone in its turn too. Asked again every millisecond, as that wait
  // goes through the gate, not through this lock.
  {
    MutexLock guard(lock_);
    // The file before it is mostly a step away from its claim: a few
    // yields before sleeping spare a wake-up per file.
    int yields = 64;
    while (!isShort() && !unsettled_.empty() && *unsettled_.begin() < order) {
      if (turns.waitingAlone() != 0) return false;
      if (yields-- > 0) {
        guard.unlock();
        std::this_thread::yield();
        guard.lock();
        continue;
      }
      (void)guard.waitUntil(settled_,
                            std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
    }
  }
  // Short, a file runs only alone: beside others it would take the room
  // of a file before it that waits for its turn.
  if (isShort()) return false;
  // Asked outside the lock: the room left only shrinks as the files that
  // hold claims write, so a reading a little old counts their bytes twice
  // at worst, and refuses early, never late.
  const RoomLeft room = roomLeftIn(folder);
  MutexLock guard(lock_);
  if (room.bytes >= 0 && static_cast<std::uint64_t>(room.bytes) < claimed_ + bytes) {
    setShort();
    return false;
  }
  claimed_ += bytes;
  taken = bytes;
  unsettled_.erase(order);
  guard.unlock();
  settled_.notify_all();
  return true;
}

void RoomClaims::release(std::uint64_t bytes) {
  const MutexLock guard(lock_);
  claimed_ -= bytes;
}
