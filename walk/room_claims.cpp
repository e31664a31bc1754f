#include "walk/room_claims.h"

bool RoomClaims::claim(const DirectoryHandle& folder, std::uint64_t bytes, std::uint64_t& taken) {
  taken = 0;
  if (isShort()) return true;
  // Asked outside the lock: the room left only shrinks as the files that
  // hold claims write, so a reading a little old counts their bytes twice
  // at worst, and refuses early, never late.
  const RoomLeft room = roomLeftIn(folder);
  const MutexLock guard(lock_);
  if (room.bytes >= 0 && static_cast<std::uint64_t>(room.bytes) < claimed_ + bytes) {
    setShort();
    return false;
  }
  claimed_ += bytes;
  taken = bytes;
  return true;
}

void RoomClaims::release(std::uint64_t bytes) {
  const MutexLock guard(lock_);
  claimed_ -= bytes;
}
