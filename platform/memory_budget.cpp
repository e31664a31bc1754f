/*
 * Works out how much memory the process may use, and shares a byte budget among threads in ticket
 * order. take draws a ticket under lock_ and sleeps until that ticket is served and its request
 * fits; give returns the bytes and wakes the waiters. Each take needs one give with the same bytes
 * and take's answer, or the counts drift from what is held.
 */
#include "platform/memory_budget.h"

#include <algorithm>
#include <limits>

#include "platform/control_groups.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

MemoryLimits processMemoryLimits() {
  constexpr std::int64_t kUnknown = std::int64_t{1} << 32;  // when the system will not say
  MemoryLimits limits;
  limits.ceiling = std::numeric_limits<std::int64_t>::max();
#if defined(_WIN32)
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  limits.usable = kUnknown;
  if (GlobalMemoryStatusEx(&status) != 0)
    limits.usable = static_cast<std::int64_t>(
        std::min<DWORDLONG>(std::min(status.ullTotalPhys, status.ullTotalVirtual),
                            static_cast<DWORDLONG>(std::numeric_limits<std::int64_t>::max())));
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::int64_t usable = pages > 0 && pageSize > 0
                            ? static_cast<std::int64_t>(pages) * static_cast<std::int64_t>(pageSize)
                            : kUnknown;
  const ControlGroupLimits group = readControlGroupLimits();
  if (group.memoryLimit != kNoMemoryLimit) {
    usable = std::min(usable, group.memoryLimit);
    // A 1 GiB limit gives a margin of 48 + 64 = 112 MiB, so 600 MiB free leaves a ceiling of 488
    // MiB.
    const std::int64_t margin = kReservedBytes + group.memoryLimit / 16;
    limits.ceiling = std::max<std::int64_t>(0, group.memoryFree - margin);
  }
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit bound {};
    // Compared as rlim_t, so a limit is cast to int64 only once it is known to be below usable.
    if (::getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY &&
        bound.rlim_cur < static_cast<rlim_t>(usable))
      usable = static_cast<std::int64_t>(bound.rlim_cur);
  }
  limits.usable = usable;
#endif
  return limits;
}

bool MemoryBudget::take(std::int64_t bytes, bool alone) {
  MutexLock guard(lock_);
  const std::uint64_t ticket = nextTicket_++;
  // A request above limit_ could never meet held_ + bytes <= limit_, so it waits for holders_ to
  // reach 0 instead.
  const bool exclusive = alone || bytes > limit_;
  for (;;) {
    if (ticket == serving_ && !heldAlone_ && (exclusive ? holders_ == 0 : held_ + bytes <= limit_))
      break;
    guard.wait(changed_);
  }
  ++serving_;
  held_ += bytes;
  ++holders_;
  heldAlone_ = exclusive;
  guard.unlock();
  changed_.notify_all();  // the next ticket may fit too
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
    const MutexLock guard(lock_);
    held_ -= bytes;
    --holders_;
    if (wasAlone) heldAlone_ = false;
  }
  // All are woken, since only the waiter whose ticket equals serving_ can go on.
  changed_.notify_all();
}
