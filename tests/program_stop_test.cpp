// Runs that do not end as planned: a reader of the report that goes away, a
// stop signal (Ctrl-C, SIGTERM, SIGHUP), a kill -9 in the middle of a save,
// and the temporaries such runs leave or find. Whatever stops a run, no
// temporary of it is left for good, no source is touched and every output
// that stands is complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_fixture.h"
#include "tests/wave_bytes.h"

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#endif

using wave_test::Bytes;
using wave_test::canonicalWave;
using wave_test::samples;

namespace {

using ProgramStop = ProgramTest;

// An entry a sweep finds, and whether it must stay.
struct SweptEntry {
  const char* name;
  bool stays;
};

// Two sources, at the top of work/in and in its folder sub.
Bytes writeTwoSources(ScratchDir& tree) {
  Bytes wave = canonicalWave(44100, 16, 2, samples(4000));
  tree.write("work/in/a.wav", wave);
  tree.write("work/in/sub/b.wav", wave);
  return wave;
}

// The file at path held as a running save holds its temporary (locked on
// POSIX, open for writing on Windows), for as long as this lives.
class LiveTemporary {
 public:
  explicit LiveTemporary(const std::filesystem::path& path) {
#ifdef _WIN32
    file_.open(path, std::ios::binary | std::ios::app);
    held_ = file_.good();
#else
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    held_ = descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX) == 0;
#endif
  }
  ~LiveTemporary() {
#ifndef _WIN32
    if (descriptor_ >= 0) ::close(descriptor_);
#endif
  }
  LiveTemporary(const LiveTemporary&) = delete;
  LiveTemporary& operator=(const LiveTemporary&) = delete;

  [[nodiscard]] bool held() const {
    return held_;
  }

 private:
#ifdef _WIN32
  std::ofstream file_;
#else
  int descriptor_ = -1;
#endif
  bool held_ = false;
};

}  // namespace

// What a run finds at the destination: the temporaries whose save is gone
// are removed, those a live save holds stay, and nothing else is touched,
// whatever its name. The live save is this test, holding a temporary as a
// running save does (locked on POSIX, open for writing on Windows).
TEST_F(ProgramStop, ARunSweepsStaleTemporariesAndLeavesLiveOnesAlone) {
  const Bytes wave = writeTwoSources(tree);
  tree.write("outside.wav", wave);
  const SweptEntry entries[] = {
      {"out/.pelmora-tmp-11", false},      // a killed save's, at the top
      {"out/sub/.pelmora-tmp-12", false},  // and in a directory the walk makes
      {"out/.pelmora-tmp-13", true},       // held by a save still going
      {"out/.pelmora-tmp-14x", true},      // not a temporary's name
      {"out/.pelmora-tmp-", true},        {"out/pelmora-tmp-15", true},
  };
  for (const auto& entry : entries) tree.write(std::string("work/") + entry.name, "partial");
  tree.makeDir("work/out/.pelmora-tmp-16/kept");  // a directory
  const LiveTemporary live(tree.at("work/out/.pelmora-tmp-13"));
  ASSERT_TRUE(live.held());
#ifndef _WIN32
  fs::create_symlink(tree.at("outside.wav"), tree.at("work/out/.pelmora-tmp-17"));
  ASSERT_EQ(::mkfifo(tree.at("work/out/.pelmora-tmp-18").c_str(), 0600), 0);
#endif

  const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  for (const auto& entry : entries) {
    EXPECT_EQ(tree.exists(std::string("work/") + entry.name), entry.stays) << entry.name;
    if (entry.stays) {
      EXPECT_EQ(tree.readText(std::string("work/") + entry.name), "partial");
    }
  }
  EXPECT_TRUE(tree.exists("work/out/.pelmora-tmp-16/kept"));
#ifndef _WIN32
  EXPECT_TRUE(fs::is_symlink(tree.at("work/out/.pelmora-tmp-17")));
  EXPECT_TRUE(fs::is_fifo(tree.at("work/out/.pelmora-tmp-18")));
#endif
  EXPECT_EQ(tree.read("outside.wav"), wave);
  EXPECT_TRUE(tree.exists("work/out/a.wav"));
  EXPECT_TRUE(tree.exists("work/out/sub/b.wav"));
}

// In place, the listing that finds the files serves the sweep: the stale
// temporaries of every folder go, a live one stays, and none is an input.
TEST_F(ProgramStop, AnInPlaceRunSweepsWhatItsListingsFound) {
  (void)writeTwoSources(tree);
  const SweptEntry entries[] = {
      {"in/.pelmora-tmp-21", false},
      {"in/sub/.pelmora-tmp-22", false},
      {"in/.pelmora-tmp-23", true},  // held by a save still going
  };
  for (const auto& entry : entries) tree.write(std::string("work/") + entry.name, "partial");
  const LiveTemporary live(tree.at("work/in/.pelmora-tmp-23"));
  ASSERT_TRUE(live.held());

  const ProgramOutcome outcome = run({"-s", "in", "-d", "in", "-l", "-p", "*"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out.find("pelmora-tmp"), std::string::npos) << outcome.out;
  for (const auto& entry : entries)
    EXPECT_EQ(tree.exists(std::string("work/") + entry.name), entry.stays) << entry.name;
  EXPECT_EQ(tree.readText("work/in/.pelmora-tmp-23"), "partial");
  EXPECT_TRUE(tree.exists("work/in/a.wav"));
  EXPECT_TRUE(tree.exists("work/in/sub/b.wav"));
}

#ifndef _WIN32

namespace {

bool isTemporaryEntry(const std::string& relative) {
  return fs::path(relative).filename().string().rfind(".pelmora-tmp-", 0) == 0;
}

std::vector<std::string> temporariesIn(const ScratchDir& tree, const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& entry : tree.listTree(dir))
    if (isTemporaryEntry(entry)) found.push_back(entry);
  return found;
}

// Starts the program in workDir with its standard output on out and its
// standard error into errFile, every signal at its default action and none
// blocked, as a shell's foreground job has them.
pid_t startRun(const fs::path& workDir, const std::vector<std::string>& args, int out,
               const fs::path& errFile) {
  ProgramExec program(programPath(), args);
  const pid_t child = ::fork();
  if (child == 0) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(workDir.c_str()) != 0) ::_exit(127);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    program.exec();
  }
  return child;
}

// True when process holds an unnamed file of dir open: the system shows its
// descriptor leading to "DIR/#INODE (deleted)".
bool holdsUnnamedFileIn(pid_t process, const fs::path& dir) {
  const std::string prefix = (fs::canonical(dir) / "#").string();
  std::error_code ec;
  const fs::path fds = "/proc/" + std::to_string(process) + "/fd";
  for (auto it = fs::directory_iterator(fds, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code unread;
    const std::string target = fs::read_symlink(it->path(), unread).string();
    if (!unread && target.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Waits until a save of process is under way in dir: a temporary stands
// there, or the process writes an unnamed one; false when none came within
// the time.
bool waitForSave(const ScratchDir& tree, const std::string& dir, pid_t process) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(tree.at(dir), ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      if (isTemporaryEntry(it->path().string())) return true;
    if (!ec && holdsUnnamedFileIn(process, tree.at(dir))) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// Large files, whose saves take long enough to be caught in flight: each
// written as 16 MiB (the target doubles the sample size, so no resampling
// holds the run up).
class ProgramStopInFlight : public ProgramStop {
 protected:
  static constexpr int kFiles = 3;
  static constexpr std::size_t kSourceBytes = std::size_t{8} << 20;
  const std::vector<std::string> args{"-s", "in", "-d", "out", "-r", "48000", "-b", "32"};

  void SetUp() override {
    ProgramStop::SetUp();
    for (int i = 0; i < kFiles; ++i)
      tree.write("work/in/large" + std::to_string(i) + ".wav",
                 canonicalWave(48000, 16, 2, samples(kSourceBytes)));
    std::vector<std::string> reference = args;
    reference[3] = "ref";
    ASSERT_EQ(run(reference).status, 0);
  }

  // Whether saves into out use unnamed temporaries: the system makes them
  // there and /proc is there to link them through.
  bool unnamedTemporaries() {
    const int probe = ::open(tree.at("work/out").c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (probe < 0) return false;
    ::close(probe);
    return ::access("/proc/self/fd", X_OK) == 0;
  }

  // Every source as it was; every output that stands is whole.
  void expectSourcesAndFinishedOutputsIntact() {
    const Bytes source = canonicalWave(48000, 16, 2, samples(kSourceBytes));
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "large" + std::to_string(i) + ".wav";
      EXPECT_EQ(tree.read("work/in/" + name), source) << name;
      if (tree.exists("work/out/" + name)) {
        EXPECT_EQ(tree.read("work/out/" + name), tree.read("work/ref/" + name)) << name;
      }
    }
  }

  // Starts a run into out and sends signal once a save is under way; the
  // status waitpid gives.
  int runStoppedBy(int signal) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t child = startRun(tree.at("work"), args, null, tree.at("err.txt"));
    ::close(null);
    EXPECT_GT(child, 0);
    EXPECT_TRUE(waitForSave(tree, "work/out", child));
    ::kill(child, signal);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return status;
  }
};

}  // namespace

// pelmora ... | head: the report is lost, not the run. Every file is
// converted, standard error says so and the status is 255, whether the
// reader goes before the first line or after a few.
TEST_F(ProgramStop, AReaderThatGoesAwayCostsTheReportNotTheFiles) {
  constexpr int kSmall = 60;
  const Bytes small = canonicalWave(44100, 16, 2, samples(8000));
  tree.write("work/in/a.wav", small);
  // Converted second, and long: the lines after it come well after the
  // reader has gone.
  tree.write("work/in/b.wav", canonicalWave(96000, 24, 2, samples(12u << 20)));
  // Appended, since GCC 12 takes `"literal" + std::to_string(i)` here for an
  // overlapping copy on 32-bit x86 (a false -Wrestrict).
  for (int i = 0; i < kSmall; ++i)
    tree.write(std::string("work/in/c").append(std::to_string(i)).append(".wav"), small);

  for (const int linesRead : {0, 3}) {
    SCOPED_TRACE(std::to_string(linesRead) + " lines read");
    fs::remove_all(tree.at("work/out"));
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const pid_t child =
        startRun(tree.at("work"), {"-s", "in", "-d", "out"}, pipeEnds[1], tree.at("err.txt"));
    ASSERT_GT(child, 0);
    ::close(pipeEnds[1]);
    std::string seen;
    char c = 0;
    for (int lines = 0; lines < linesRead && ::read(pipeEnds[0], &c, 1) == 1;)
      if ((seen += c), c == '\n') ++lines;
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kRejectedStatus);
    EXPECT_EQ(tree.readText("err.txt"), "Standard output could not be written.\n");
    EXPECT_EQ(tree.names("work/out").size(), static_cast<std::size_t>(kSmall + 2));
    EXPECT_EQ(temporariesIn(tree, "work/out"), std::vector<std::string>{});
    if (linesRead > 0) {
      EXPECT_EQ(seen, "To <22050Hz 8bits Stereo>\n[in]\na.wav <44100Hz 16bits Stereo> Okay\n");
    }
  }
}

// Ctrl-C, SIGTERM, SIGHUP, Ctrl-\\ and the other signals whose default
// ends a process, in the middle of a save: the run removes its temporaries
// and ends as the signal ends a process.
TEST_F(ProgramStopInFlight, AStopSignalRemovesTheTemporariesAndEndsByThatSignal) {
  for (const int signal :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGRTMIN + 1}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    fs::remove_all(tree.at("work/out"));
    const int status = runStoppedBy(signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(temporariesIn(tree, "work/out"), std::vector<std::string>{});
    expectSourcesAndFinishedOutputsIntact();
  }
}

// kill -9 cannot be caught: an unnamed temporary goes with the process, a
// named one (where the system has no unnamed files) stays until the next
// run that visits its directory removes it. Either way no partial file
// stands under an output's name.
TEST_F(ProgramStopInFlight, TemporariesOfKilledRunsAreRemovedByTheNextRun) {
  for (int round = 0; round < 3; ++round) {
    const int status = runStoppedBy(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  }
  const std::vector<std::string> left = temporariesIn(tree, "work/out");
  if (unnamedTemporaries()) {
    EXPECT_EQ(left, std::vector<std::string>{});
  } else {
    EXPECT_NE(left, std::vector<std::string>{});
  }
  expectSourcesAndFinishedOutputsIntact();

  const ProgramOutcome completing = run(args);
  EXPECT_EQ(completing.status, 0) << completing.err;
  EXPECT_EQ(temporariesIn(tree, "work/out"), std::vector<std::string>{});
  expectSourcesAndFinishedOutputsIntact();
  EXPECT_EQ(tree.names("work/out").size(), static_cast<std::size_t>(kFiles));
}

// Two runs writing into one directory (two shards of a tree): the second
// starts while the first is writing there, and neither removes what the
// other is writing.
TEST_F(ProgramStopInFlight, ARunLeavesTheTemporariesOfAnotherRunAlone) {
  for (int i = 0; i < kFiles; ++i)
    tree.write("work/other/small" + std::to_string(i) + ".wav",
               canonicalWave(44100, 16, 2, samples(40000)));
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t first = startRun(tree.at("work"), args, null, tree.at("err.txt"));
  ::close(null);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(waitForSave(tree, "work/out", first));
  const ProgramOutcome second = run({"-s", "other", "-d", "out", "-r", "48000", "-b", "32"});
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(tree.readText("err.txt"), "");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(temporariesIn(tree, "work/out"), std::vector<std::string>{});
  expectSourcesAndFinishedOutputsIntact();
  EXPECT_EQ(tree.names("work/out").size(), static_cast<std::size_t>(2 * kFiles));
}

// As root in a directory another user writes into too: that user's live
// temporary (locked by a process of theirs) stays, their stale one goes, and
// a link they named as a temporary is neither followed nor removed.
TEST_F(ProgramStop, AsRootAnotherUsersTemporariesAreJudgedByTheirLockAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  constexpr uid_t kNobody = 65534;
  tree.write("work/in/a.wav", canonicalWave(44100, 16, 2, samples(4000)));
  tree.write("secret", "root's alone");
  ASSERT_EQ(::chmod(tree.at("secret").c_str(), 0600), 0);
  tree.makeDir("work/out");
  for (const char* name : {"work/out/.pelmora-tmp-21", "work/out/.pelmora-tmp-22"}) {
    tree.write(name, "partial");
    ASSERT_EQ(::chown(tree.at(name).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(tree.at(name).c_str(), 0600), 0);
  }
  fs::create_symlink(tree.at("secret"), tree.at("work/out/.pelmora-tmp-23"));
  ASSERT_EQ(::lchown(tree.at("work/out/.pelmora-tmp-23").c_str(), kNobody, kNobody), 0);

  // The live writer: a process of nobody's holding the lock on its file.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(ready[0]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    const int file = ::open(tree.at("work/out/.pelmora-tmp-21").c_str(), O_WRONLY);
    if (file < 0 || ::flock(file, LOCK_EX) != 0) ::_exit(1);
    (void)!::write(ready[1], "1", 1);
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(writer, 0);
  ::close(ready[1]);
  char byte = 0;
  const bool locked = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);

  const ProgramOutcome outcome = locked ? run({"-s", "in", "-d", "out"}) : ProgramOutcome{};
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  ASSERT_TRUE(locked) << "the writer could not lock its temporary";
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(tree.readText("work/out/.pelmora-tmp-21"), "partial");
  EXPECT_FALSE(tree.exists("work/out/.pelmora-tmp-22"));
  EXPECT_TRUE(fs::is_symlink(tree.at("work/out/.pelmora-tmp-23")));
  EXPECT_EQ(tree.readText("secret"), "root's alone");
  EXPECT_TRUE(tree.exists("work/out/a.wav"));
}

#endif
