#include "platform/process_limits.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <thread>

#include "platform/control_groups.h"

#if defined(_WIN32)
#include <stdio.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

thread_local bool descriptorShortage = false;

// The processors of the affinity mask; 0 when it cannot be had.
int affinityProcessors() {
#if defined(_WIN32)
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) return 0;
  int count = 0;
  // Each round clears the lowest set bit, so the rounds count the processors: 1011 becomes 1010,
  // 1000, then 0, giving 3.
  for (; process != 0; process &= process - 1) ++count;
  return count;
#elif defined(__linux__)
  // The mask may be wider than cpu_set_t's 1024 processors: a larger set is
  // tried until the kernel takes it.
  for (int width = 1024; width <= (1 << 20); width *= 2) {
    cpu_set_t* set = CPU_ALLOC(width);
    if (set == nullptr) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(width);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      const int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return count;
    }
    CPU_FREE(set);
    // Only EINVAL, the answer to a set too narrow for the kernel's mask, leads to a wider try.
    if (errno != EINVAL) return 0;
  }
  return 0;
#else
  return 0;
#endif
}

}  // namespace

int usableProcessors() {
  int count = affinityProcessors();
  // hardware_concurrency may itself return 0 when it cannot tell; the final max turns that into 1.
  if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
#if !defined(_WIN32)
  const double quota = readControlGroupLimits().processors;
  if (quota > 0) count = std::min(count, static_cast<int>(std::ceil(quota)));
#endif
  return std::max(count, 1);
}

void raiseOpenFileLimit() {
#if defined(_WIN32)
  // msvcrt's most; the default is 512 streams.
  (void)_setmaxstdio(2048);
#else
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
  // A process may raise its soft limit as far as the hard one without privilege.
  files.rlim_cur = files.rlim_max;
  (void)setrlimit(RLIMIT_NOFILE, &files);
#endif
}

void prepareDescriptorTable() {
  raiseOpenFileLimit();
#if !defined(_WIN32)
  // The kernel sizes the table to a power of two covering the highest
  // descriptor asked for: one at 4095 gives room for 4096 (32 KiB of
  // pointers), deeper than any tree walked in practice, and no more memory
  // than that however high the limit is.
  constexpr long kReservedDescriptors = 4096;
  const long highest = std::min(openFileLimit(), kReservedDescriptors) - 1;
  if (highest < 3) return;
  // Descriptor 2 may be closed; 0 and 1 then stand in. A descriptor already
  // open at that number (inherited) is left alone: the table is as large.
  if (fcntl(static_cast<int>(highest), F_GETFD) != -1) return;
  for (const int open : {2, 1, 0}) {
    if (dup2(open, static_cast<int>(highest)) == highest) {
      (void)close(static_cast<int>(highest));
      return;
    }
  }
#endif
}

long openFileLimit() {
#if defined(_WIN32)
  return _getmaxstdio();
#else
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return 1L << 30;
  // Capped before the cast, so that a huge limit still fits where long has 32 bits.
  return static_cast<long>(std::min<rlim_t>(files.rlim_cur, rlim_t{1} << 30));
#endif
}

void clearDescriptorShortage() {
  descriptorShortage = false;
}

bool descriptorsRanShort() {
  return descriptorShortage;
}

void noteOpenFailure(int error) {
  if (error == EMFILE || error == ENFILE) descriptorShortage = true;
}
