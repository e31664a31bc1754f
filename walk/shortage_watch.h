// Whether an attempt ran short of something the files in flight share, told
// apart from every other failure: descriptors, on this thread's own opens
// (platform/process_limits.h), or room on a file system, refused to anyone
// while the attempt ran (platform/room_left.h). What failed for either
// beside other files is tried again once they are done, since they held
// what it lacked; another failure that came at the same time costs only
// that wait.
#pragma once

#include <cstdint>

#include "platform/process_limits.h"
#include "platform/room_left.h"

class ShortageWatch {
 public:
  // Starts watching: this thread's record of descriptors is cleared.
  ShortageWatch() : roomRefusals_(roomShortages()) { clearDescriptorShortage(); }

  [[nodiscard]] bool ranShort() const {
    return descriptorsRanShort() || roomShortages() != roomRefusals_;
  }

 private:
  std::uint64_t roomRefusals_;
};
