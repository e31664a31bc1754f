/*
 * Tallies out-of-space errors from any thread in one atomic counter, without a mutex.
 */
#include "platform/room_left.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<std::uint64_t> refusals{0};

}  // namespace

void noteWriteFailure(int error) {
#if defined(EDQUOT)
  if (error == EDQUOT) error = ENOSPC;
#endif
  // Relaxed order keeps each increment whole but orders no other memory.
  if (error == ENOSPC) refusals.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t roomShortages() {
  return refusals.load(std::memory_order_relaxed);
}
