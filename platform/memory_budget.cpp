#include "platform/memory_budget.h"

#include <algorithm>
#include <fstream>
#include <limits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if !defined(_WIN32)
// A container's memory limit: a process past it is killed, not refused
// memory, so it bounds what may be asked for like physical memory does.
// cgroup v2 first, then v1; "max" or an absent file means no limit.
std::int64_t controlGroupLimit() {
  for (const char* file :
       {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    std::ifstream in(file);
    long long bytes = 0;
    if (in >> bytes && bytes > 0) return static_cast<std::int64_t>(bytes);
  }
  return std::numeric_limits<std::int64_t>::max();
}
#endif

}  // namespace

std::int64_t usableMemoryBytes() {
  constexpr std::int64_t kUnknown = std::int64_t{1} << 32;  // when the system will not say
#if defined(_WIN32)
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) == 0) return kUnknown;
  return static_cast<std::int64_t>(
      std::min<DWORDLONG>(std::min(status.ullTotalPhys, status.ullTotalVirtual),
                          static_cast<DWORDLONG>(std::numeric_limits<std::int64_t>::max())));
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::int64_t usable = pages > 0 && pageSize > 0
                            ? static_cast<std::int64_t>(pages) * static_cast<std::int64_t>(pageSize)
                            : kUnknown;
  usable = std::min(usable, controlGroupLimit());
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit bound {};
    if (::getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY &&
        bound.rlim_cur < static_cast<rlim_t>(usable))
      usable = static_cast<std::int64_t>(bound.rlim_cur);
  }
  return usable;
#endif
}

bool MemoryBudget::take(std::int64_t bytes, bool alone) {
  std::unique_lock<std::mutex> guard(lock);
  const std::uint64_t ticket = nextTicket++;
  const bool exclusive = alone || bytes > limit;
  changed.wait(guard, [&] {
    if (ticket != serving || heldAlone) return false;
    return exclusive ? holders == 0 : held + bytes <= limit;
  });
  ++serving;
  held += bytes;
  ++holders;
  heldAlone = exclusive;
  guard.unlock();
  changed.notify_all();  // the next ticket may fit too
#if defined(__GLIBC__)
  // The workers keep freed buffers for the next file (work_pool.cpp); one
  // that runs alone gets them back first, so it finds all the memory a
  // run of one worker would.
  if (exclusive) (void)malloc_trim(0);
#endif
  return exclusive;
}

void MemoryBudget::give(std::int64_t bytes, bool wasAlone) {
  {
    const std::lock_guard<std::mutex> guard(lock);
    held -= bytes;
    --holders;
    if (wasAlone) heldAlone = false;
  }
  changed.notify_all();
}
