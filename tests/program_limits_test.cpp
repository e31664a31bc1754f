// The built program under the limits a process can be put under: fewer
// processors (taskset, a control group's CPU quota), a control group's
// memory limit, and few file descriptors. Under each, the run must report
// what a run of one worker reports, and never be killed for memory.
// The control-group cases need root and a v1 hierarchy of the controller
// (they make a group below the test's own); elsewhere they skip. Not built
// for Windows, which has none of these limits in this form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/noise.h"
#include "tests/program_fixture.h"
#include "tests/wave_bytes.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

using namespace wave_test;

namespace {

#if defined(__linux__)

// A control group made for one test below the test's own group in a v1
// hierarchy of controller, removed when the test ends.
class TestGroup {
 public:
  explicit TestGroup(const std::string& controller) {
    if (geteuid() != 0) return;
    std::string own;
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
      const std::size_t first = line.find(':');
      const std::size_t second = line.find(':', first + 1);
      if (second == std::string::npos) continue;
      std::stringstream names(line.substr(first + 1, second - first - 1));
      for (std::string name; std::getline(names, name, ',');)
        if (name == controller) own = line.substr(second + 1);
    }
    std::string mount;
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
      std::istringstream fields(line);
      std::string source, point, type, options;
      fields >> source >> point >> type >> options;
      if (type == "cgroup" &&
          ("," + options + ",").find("," + controller + ",") != std::string::npos)
        mount = point;
    }
    if (own.empty() || mount.empty()) return;
    std::random_device seed;
    dir = mount + (own == "/" ? "" : own) + "/pelmora-test-" + std::to_string(seed());
    if (!fs::create_directory(dir, made)) dir.clear();
  }
  ~TestGroup() {
    if (!dir.empty()) ::rmdir(dir.c_str());
  }
  TestGroup(const TestGroup&) = delete;
  TestGroup& operator=(const TestGroup&) = delete;

  [[nodiscard]] bool usable() const { return !dir.empty(); }
  [[nodiscard]] bool set(const std::string& file, const std::string& value) const {
    std::ofstream out(dir + "/" + file);
    out << value;
    out.flush();
    return out.good();
  }
  // The shell moves itself into the group and becomes the program.
  [[nodiscard]] std::string prefix() const {
    return "echo $$ > '" + dir + "/cgroup.procs' && exec ";
  }

 private:
  std::string dir;
  std::error_code made;
};

bool straceWorks() {
  return std::system("strace -o /dev/null true 2>/dev/null") == 0;
}

// The processors of the test's affinity mask.
std::vector<int> ownProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> out;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return out;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) out.push_back(cpu);
  return out;
}

// Whether two files hold the same bytes, read a piece at a time.
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  if (!first || !second || std::filesystem::file_size(a) != std::filesystem::file_size(b))
    return false;
  std::vector<char> x(1 << 20), y(1 << 20);
  while (first && second) {
    first.read(x.data(), static_cast<std::streamsize>(x.size()));
    second.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (first.gcount() != second.gcount() ||
        !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
      return false;
  }
  return true;
}

#endif

// The descriptors above the standard streams that a program started from
// this test inherits (a test runner may leave some open): a limit on
// descriptors counts them too.
int inheritedDescriptors() {
  int count = 0;
#if defined(__linux__)
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    const int flags = ::fcntl(fd, F_GETFD);
    if (fd > 2 && flags >= 0 && (flags & FD_CLOEXEC) == 0) ++count;
  }
#endif
  return count;
}

}  // namespace

class ProgramLimits : public ProgramTest {
#if defined(__linux__)
 protected:
  // Converts work/in, where big.wav converts, without limits; then under a
  // limit on address space and in a memory group (where one can be made)
  // of the bytes given, with one worker and with fifteen: each run gives
  // the report and the bytes of the first.
  void expectTheRunWithoutLimitsUnder(std::int64_t addressSpace, std::int64_t groupMemory) {
    const ProgramOutcome free = run({"-s", "in", "-d", "free"}, "work");
    ASSERT_EQ(free.status, 0) << free.err;
    ASSERT_NE(free.out.find("\nbig.wav <44100Hz 16bits Stereo> Okay\n"), std::string::npos)
        << free.out;

    std::vector<std::pair<std::string, std::string>> limits = {
        {"address space of " + std::to_string(addressSpace),
         addressSpaceLimit(static_cast<std::uint64_t>(addressSpace))}};
    const TestGroup group("memory");
    if (group.usable() && group.set("memory.limit_in_bytes", std::to_string(groupMemory)))
      limits.emplace_back("memory group of " + std::to_string(groupMemory), group.prefix());
    for (std::size_t l = 0; l < limits.size(); ++l) {
      const auto& [what, prefix] = limits[l];
      for (const char* workers : {"1", "15"}) {
        SCOPED_TRACE(what + ", PELMORA_THREADS=" + workers);
        const std::string out = "out" + std::to_string(l) + "-" + workers;
        const ProgramOutcome outcome =
            run({"-s", "in", "-d", out}, "work", prefix + "env PELMORA_THREADS=" + workers + " ");
        EXPECT_EQ(outcome.status, 0) << outcome.err;  // 137 when the kernel killed it
        EXPECT_EQ(outcome.out, free.out);
        for (const auto& entry : std::filesystem::directory_iterator(tree.at("work/free")))
          EXPECT_TRUE(sameBytes(entry.path(), tree.at("work/" + out) / entry.path().filename()))
              << entry.path().filename();
        std::filesystem::remove_all(tree.at("work/" + out));
      }
    }
  }
#endif
};

#if defined(__linux__)
TEST_F(ProgramLimits, TheDefaultWorkersAreTheProcessorsTheProcessMayUse) {
  if (!straceWorks()) GTEST_SKIP() << "strace is not available";
  const std::vector<int> processors = ownProcessors();
  if (processors.size() < 2) GTEST_SKIP() << "one processor: every default is one worker";
  tree.write("work/in/a.wav", canonicalWave(44100, 16, 2, noiseBytes(4000, 1)));
  // The threads a run starts, as clone calls that make a thread: the
  // workers, and whatever a sanitizer's runtime starts in every run alike.
  const auto threadsStarted = [&](const std::string& before, const std::string& workers) {
    const std::string traced = "env ASAN_OPTIONS=detect_leaks=0 " +
                               (workers.empty() ? "" : "PELMORA_THREADS=" + workers + " ") +
                               "strace -f -qq -e trace=clone,clone3 -o '" +
                               tree.at("trace.txt").string() + "' ";
    const ProgramOutcome outcome = run({"-s", "in", "-d", "out"}, "work", before + traced);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    int threads = 0;
    std::istringstream text(tree.readText("trace.txt"));
    for (std::string line; std::getline(text, line);)
      if (line.find("CLONE_THREAD") != std::string::npos) ++threads;
    return threads;
  };
  // A set of fewer processors than the test has, at most three.
  const std::size_t fewer = std::min<std::size_t>(3, processors.size() - 1);
  std::string cpus;
  for (std::size_t i = 0; i < fewer; ++i) {
    if (i > 0) cpus += ',';
    cpus += std::to_string(processors[i]);
  }
  const std::string taskset = "taskset -c " + cpus + " ";
  EXPECT_EQ(threadsStarted(taskset, ""), threadsStarted("", std::to_string(fewer)))
      << "under " << taskset;
  // PELMORA_THREADS still says how many.
  EXPECT_EQ(threadsStarted(taskset, "5"), threadsStarted("", "5"));

  // A CPU quota of two processors' time, where a group can be made.
  const TestGroup group("cpu");
  if (processors.size() < 3 || !group.usable()) return;
  ASSERT_TRUE(group.set("cpu.cfs_period_us", "100000"));
  ASSERT_TRUE(group.set("cpu.cfs_quota_us", "150000"));  // 1.5 processors: two workers
  EXPECT_EQ(threadsStarted(group.prefix(), ""), threadsStarted("", "2")) << "under a CPU quota";
}

// A file larger than the memory the process may have converts all the
// same, to the bytes of a run without limits, with one worker or many:
// under an address-space limit below the file's size, and in a memory
// group smaller than the file (where one can be made). Twelve smaller
// files beside it, together more than half the limit, convert too.
TEST_F(ProgramLimits, AFileLargerThanTheMemoryLimitConverts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow and quarantine are memory no limit leaves room for";
#endif
  // Under qemu-user, twenty to forty times slower, the same relations at
  // some three quarters of the size.
  const std::uint32_t bigBytes = programIsEmulated() ? 240000000 : 320000000;
  const std::uint32_t smallBytes = programIsEmulated() ? 10 << 20 : 15 << 20;
  for (int i = 0; i < 12; ++i)
    tree.write("work/in/f" + std::to_string(10 + i) + ".wav",
               canonicalWave(44100, 16, 2, noiseBytes(smallBytes, static_cast<std::uint32_t>(i))));
  tree.write("work/in/big.wav", canonicalWave(44100, 16, 2, noiseBytes(bigBytes, 99)));
  expectTheRunWithoutLimitsUnder(bigBytes - 20000000,
                                 programIsEmulated() ? bigBytes - 20000000 : 300 << 20);
}

// Under limits that leave room for the buffers of one worker only, a large
// file that fails with buffers for fifteen is tried again alone and asks
// for one worker's, as a run of one worker does: it converts to the same
// bytes. The source is a sparse file of silence, large at no cost.
TEST_F(ProgramLimits, ALargeFileAloneAsksForTheBuffersOfOneWorker) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow and quarantine are memory no limit leaves room for";
#endif
  // Under qemu-user the limit is the emulator's reserve for the whole
  // emulated address space, its threads' stacks included: no reserve of a
  // few tens of MB starts fifteen workers at all.
  if (programIsEmulated()) GTEST_SKIP() << "the emulator's reserve holds no fifteen stacks";
  constexpr std::uint32_t kBigBytes = 200000000;
  tree.makeDir("work/in");
  writeSilentWave(tree.at("work/in/big.wav"), 44100, 16, 2, kBigBytes);
  expectTheRunWithoutLimitsUnder(30 << 20, 72 << 20);
}
#endif

// Under every limit on descriptors that one worker lives with, fifteen give
// its report: a file or a folder that cannot be opened beside the others
// waits for them and is tried again. 300 files in 10 folders with 16
// descriptors: three are the standard streams, and 15 workers each want one
// or two at a time beside the walk's listings. 120 files in 3 folders with
// 9 to 11: one worker needs 9 (the streams, both directories of the top
// and of a folder, a source and its conversion).
TEST_F(ProgramLimits, FewFileDescriptorsGiveTheReportOfOneWorker) {
  struct Limit {
    int descriptors;
    int folders;
    int files;  // in each folder
  };
  for (const Limit limit :
       {Limit{16, 10, 30}, Limit{9, 3, 40}, Limit{10, 3, 40}, Limit{11, 3, 40}}) {
    // Set by prlimit as the program starts: the shell's redirections want
    // descriptors of their own.
    const std::string most = std::to_string(limit.descriptors + inheritedDescriptors());
    const std::string prlimit = "prlimit --nofile=" + most + ":" + most + " ";
    SCOPED_TRACE(prlimit);
    fs::remove_all(tree.at("work"));
    for (int d = 0; d < limit.folders; ++d)
      for (int f = 0; f < limit.files; ++f)
        // Appended, since GCC 12 takes `"literal" + std::to_string(i)` here
        // for an overlapping copy on 32-bit x86 (a false -Wrestrict).
        tree.write(
            std::string("work/in/d")
                .append(std::to_string(d))
                .append("/f")
                .append(std::to_string(f))
                .append(".wav"),
            canonicalWave(22050, 16, 1, noiseBytes(400, static_cast<std::uint32_t>(d * 100 + f))));
    std::vector<ProgramOutcome> outcomes;
    for (const char* workers : {"1", "15"}) {
      outcomes.push_back(run({"-s", "in", "-d", std::string("out") + workers, "-l"}, "work",
                             std::string("PELMORA_THREADS=") + workers + " exec " + prlimit));
    }
    const ProgramOutcome& one = outcomes[0];
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.out.find("Error"), std::string::npos) << one.out;
    const std::string count = std::string("\n")
                                  .append(std::to_string(limit.folders * limit.files))
                                  .append(" files processed.\n");
    EXPECT_NE(one.out.find(count), std::string::npos);
    EXPECT_EQ(outcomes[1].status, one.status);
    EXPECT_EQ(outcomes[1].out, one.out);
    EXPECT_EQ(outcomes[1].err, one.err);
    EXPECT_EQ(tree.listTree("work/out15"), tree.listTree("work/out1"));
  }
}
