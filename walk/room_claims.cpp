#include "walk/room_claims.h"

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
                       std::uint64_t& taken) {
  taken = 0;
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
