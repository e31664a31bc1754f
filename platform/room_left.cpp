#include "platform/room_left.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>

#if !defined(_WIN32)
#include <sys/statvfs.h>
#endif

namespace {

std::atomic<std::uint64_t> refusals{0};

}  // namespace

void noteWriteFailure(int error) {
#if defined(EDQUOT)
  if (error == EDQUOT) error = ENOSPC;
#endif
  if (error == ENOSPC) refusals.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t roomShortages() {
  return refusals.load(std::memory_order_relaxed);
}

std::int64_t freeFileEntries(const DirectoryHandle& dir) {
#if defined(_WIN32)
  (void)dir;
  return -1;
#else
  // An O_PATH descriptor serves fstatvfs too.
  struct statvfs status {};
  if (::fstatvfs(dir.descriptor, &status) != 0 || status.f_files == 0) return -1;
  constexpr auto kMost = static_cast<fsfilcnt_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(status.f_favail, kMost));
#endif
}
