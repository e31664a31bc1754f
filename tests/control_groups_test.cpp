// How the limits of a control group are read: over a small copy of the
// files the kernel shows (/proc/self/cgroup, /proc/self/mountinfo and the
// limit files of the groups they name), laid out in a scratch directory.

#include "platform/control_groups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/scratch_dir.h"

namespace {

// 64 bits wide, so that products such as 1024 * kMiB, which is 2^30, are worked out in the type of
// the limits they are compared with.
constexpr std::int64_t kMiB = 1 << 20;

// How v1 writes "no limit".
const char* const kV1Unlimited = "9223372036854771712\n";

// In each line the fourth field is the root of the mount within its hierarchy and the fifth is the
// mount point. Optional fields such as shared:9 may be absent, so the file system type has to be
// found after the lone dash. For v1 the last field names the controllers, and cpu and cpuacct
// share one mount. The cgroup2 line at the end makes this a hybrid system.
const char* const kV1Mounts =
    "25 1 0:22 / / rw - ext4 /dev/root rw\n"
    "36 25 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup "
    "rw,cpu,cpuacct\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime shared:12 - cgroup cgroup rw,memory\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// A single cgroup2 mount serves all controllers, so the memory and cpu files of a group lie side
// by side in one directory.
const char* const kV2Mounts =
    "25 1 0:22 / / rw - ext4 /dev/root rw\n"
    "30 25 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";

// One fake system and the limits expected from it. The paths in files have no leading slash
// because they are laid out below the scratch directory.
struct Layout {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  // In bytes, the smallest limit found on the path, or kNoMemoryLimit where no level sets one.
  std::int64_t memoryLimit;
  // The limit less what the group holds, counted from total_rss in v1 and anon in v2; page cache
  // is left out. With 629145600 allowed and 104857600 in use, 500 MiB stay free. Use above the
  // limit gives 0, not a negative number, and without a memory.stat the whole limit counts as
  // free.
  std::int64_t memoryFree;
  // Quota divided by period, so 150000 over 100000 is 1.5 processors. 0 stands for no limit, which
  // is also the outcome of a quota of -1 or "max".
  double processors;
};

}  // namespace

// Limits are looked for from the process's own group up to the root of the mount, and a level
// whose files are absent sets none. In the container row the mount's root equals the process's
// path, so nothing is left of that path below the mount point and memory.max is read right there.
// The escaped row needs \040 turned back into a space before its directory can be found.
TEST(ControlGroups, TheTightestLevelOnTheProcessesOwnPathWins) {
  const Layout layouts[] = {
      {"nothing mounted: no limit",
       {{"proc/self/cgroup", "0::/\n"}},
       kNoMemoryLimit,
       kNoMemoryLimit,
       0},
      {"v1: the limit on the parent, none on the group itself or at the root",
       {{"proc/self/cgroup", "4:memory:/job/step\n2:cpu,cpuacct:/job/step\n0::/\n"},
        {"proc/self/mountinfo", kV1Mounts},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", kV1Unlimited},
        {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "629145600\n"},
        {"sys/fs/cgroup/memory/job/memory.stat", "cache 5\nrss 1\ntotal_rss 104857600\n"},
        {"sys/fs/cgroup/memory/job/step/memory.limit_in_bytes", kV1Unlimited},
        {"sys/fs/cgroup/cpu,cpuacct/job/step/cpu.cfs_quota_us", "150000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/job/step/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       600 * kMiB,
       500 * kMiB,
       1.5},
      {"v1: the group's own limit is below its parent's",
       {{"proc/self/cgroup", "4:memory:/job/step\n"},
        {"proc/self/mountinfo", kV1Mounts},
        {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "629145600\n"},
        {"sys/fs/cgroup/memory/job/step/memory.limit_in_bytes", "314572800\n"},
        {"sys/fs/cgroup/memory/job/step/memory.stat", "total_rss 0\n"}},
       300 * kMiB,
       300 * kMiB,
       0},
      {"v1: a limit at the mount's root counts too",
       {{"proc/self/cgroup", "4:memory:/job\n"},
        {"proc/self/mountinfo", kV1Mounts},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "209715200\n"}},
       200 * kMiB,
       200 * kMiB,
       0},
      {"v2: memory.max and cpu.max up the path; max is no limit",
       {{"proc/self/cgroup", "0::/user.slice/run-1.scope\n"},
        {"proc/self/mountinfo", kV2Mounts},
        {"sys/fs/cgroup/user.slice/memory.max", "1073741824\n"},
        {"sys/fs/cgroup/user.slice/memory.stat", "anon 209715200\nfile 99999999999\n"},
        {"sys/fs/cgroup/user.slice/cpu.max", "50000 100000\n"},
        {"sys/fs/cgroup/user.slice/run-1.scope/memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/run-1.scope/cpu.max", "max 100000\n"}},
       1024 * kMiB,
       824 * kMiB,
       0.5},
      {"v2 in a container: the mount's root is the process's group",
       {{"proc/self/cgroup", "0::/docker/f00d\n"},
        {"proc/self/mountinfo", "30 25 0:26 /docker/f00d /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
        {"sys/fs/cgroup/memory.max", "838860800\n"},
        {"sys/fs/cgroup/cpu.max", "250000 100000\n"}},
       800 * kMiB,
       800 * kMiB,
       2.5},
      {"v2 with a cgroup namespace, the mount point spelt with an escaped space",
       {{"proc/self/cgroup", "0::/\n"},
        {"proc/self/mountinfo", "30 25 0:26 / /cg\\040root rw - cgroup2 cgroup2 rw\n"},
        {"cg root/memory.max", "104857600\n"}},
       100 * kMiB,
       100 * kMiB,
       0},
      {"a hybrid system: v1 memory and an empty v2 hierarchy beside it",
       {{"proc/self/cgroup", "4:memory:/a\n0::/a\n"},
        {"proc/self/mountinfo", kV1Mounts},
        {"sys/fs/cgroup/memory/a/memory.limit_in_bytes", "104857600\n"},
        {"sys/fs/cgroup/memory/a/memory.stat", "total_rss 209715200\n"},
        {"sys/fs/cgroup/unified/a/cgroup.procs", "1\n"}},
       100 * kMiB,
       0,
       0},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    // A new directory for each layout, so that limit files of one row cannot be found by the next.
    ScratchDir fake;
    for (const auto& [path, text] : layout.files) fake.write(path, text);
    // The scratch directory takes the place of the file system's root, which keeps the limits of
    // the machine running the test out of the result.
    const ControlGroupLimits limits = readControlGroupLimits(fake.file(""));
    EXPECT_EQ(limits.memoryLimit, layout.memoryLimit);
    EXPECT_EQ(limits.memoryFree, layout.memoryFree);
    EXPECT_DOUBLE_EQ(limits.processors, layout.processors);
  }
}
