// The limits a Linux control group (cgroup, v1 or v2) sets on this process:
// its memory and its share of the processors. A container, systemd-run or a
// job scheduler puts them on the process's own group or on one above it,
// so every level from the process's group up to the root of its mount
// counts, and the tightest wins. The groups are found from
// /proc/self/cgroup and their mount points from /proc/self/mountinfo;
// a file that is missing or unreadable means no limit at its level, so
// without a cgroup file system nothing is limited. Not built for Windows,
// which has no such groups.
//
// Parsing only: nothing is cached, nothing written, nothing thrown.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

inline constexpr std::int64_t kNoMemoryLimit = std::numeric_limits<std::int64_t>::max();

struct ControlGroupLimits {
  // The tightest memory.max (v2) or memory.limit_in_bytes (v1), in bytes.
  // Past it the kernel reclaims what it can and then kills the process: an
  // allocation never fails for it.
  std::int64_t memoryLimit = kNoMemoryLimit;
  // The least, over the levels that set a limit, of that limit less the
  // anonymous memory already charged there (this process's and that of
  // every other process in the group): what new heap memory may grow to.
  // Page cache is left out: the kernel reclaims it before it kills.
  std::int64_t memoryFree = kNoMemoryLimit;
  // The tightest CPU quota as processors, quota over period (cpu.max in
  // v2, cpu.cfs_quota_us over cpu.cfs_period_us in v1); 0 when none.
  double processors = 0;
};

// root is put before every path read: "" for the running system, a
// directory that mimics it (proc/self/cgroup, proc/self/mountinfo and the
// mount points it names) for a test.
[[nodiscard]] ControlGroupLimits readControlGroupLimits(const std::string& root = "");
