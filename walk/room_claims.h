// The room on the destination that the files in flight may still need, and
// whether the run has found its destination short of room. Before a file
// beside others writes, it claims the most its conversion can take; a claim
// that the folder's file system could not hold beside the claims of the
// files in flight is refused, and the run is short of room from then on:
// the refused file runs alone, and the files still to come run one at a
// time in the order of the report (folder_spread.h), as in a run of one
// worker. So the files that fit, when not all of them do, are the ones a
// run of one worker fits, and none beside others is refused room it would
// have had there.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/directory_handle.h"
#include "platform/thread_annotations.h"

class RoomClaims {
 public:
  // True when bytes are claimed (taken says how many), or when the run is
  // short of room already (the file then runs by itself, and nothing is
  // taken); false, and short from then on, when folder's file system lacks
  // them beside the claims held. A file system that will not say how much
  // it has left refuses nothing.
  [[nodiscard]] bool claim(const DirectoryHandle& folder, std::uint64_t bytes, std::uint64_t& taken)
      EXCLUDES(lock_);
  // Gives back what claim took.
  void release(std::uint64_t bytes) EXCLUDES(lock_);
  // From now on the run is short of room, for whatever reason.
  void setShort() { short_.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool isShort() const { return short_.load(std::memory_order_relaxed); }

 private:
  Mutex lock_;
  std::uint64_t claimed_ GUARDED_BY(lock_) = 0;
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
  [[nodiscard]] bool take(const DirectoryHandle& folder, std::uint64_t bytes) {
    return claims_.claim(folder, bytes, bytes_);
  }

 private:
  RoomClaims& claims_;
  std::uint64_t bytes_ = 0;
};
