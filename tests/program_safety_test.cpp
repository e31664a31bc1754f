// End-to-end tests of what the program must hold on hostile trees and under
// hostile limits: links anywhere in the source, its own destination inside
// or around the source, file-size limits, unlistable directories, leftover
// temporaries and a report that cannot be written.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

#include "tests/program_fixture.h"
#include "tests/wave_bytes.h"

using wave_test::Bytes;
using wave_test::canonicalWave;
using wave_test::samples;
using wave_test::waveWithListChunk;

namespace {

using ProgramSafety = ProgramTest;

// A source that the default target (22050 Hz, 8 bits, stereo) changes, so a
// file this run wrote and then read again would show up in the report as
// "<22050Hz 8bits Stereo>".
const Bytes kSource = canonicalWave(44100, 16, 2, samples(4000));
const std::string kOkay = " <44100Hz 16bits Stereo> Okay";

#ifdef _WIN32
const std::string kLimit;
#else
// A walk that loops must fail the test, not stall it.
const std::string kLimit = "timeout 20 ";
#endif

}  // namespace

// Whatever the links, no directory is walked twice on one descent path, no
// file this run wrote is read again, and the destination tree is entered only
// where it is the source itself.
TEST_F(ProgramSafety, TheWalkNeverReadsItsOwnOutput) {
  const struct {
    const char* layout;
    std::vector<std::string> files;                          // under work/
    std::vector<std::pair<std::string, std::string>> links;  // link under work/, its target
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"destination equal to the source",
       {"in/a.wav", "in/sub/b.wav"},
       {},
       {"-s", "in", "-d", "in", "-l"},
       lines({"[in]", "a.wav" + kOkay, "  [in/sub]", "  b.wav" + kOkay, "2 files processed."})},
      {"destination inside the source",
       {"in/a.wav", "in/sub/b.wav"},
       {},
       {"-s", "in", "-d", "in/out", "-l"},
       lines({"[in]", "a.wav" + kOkay, "  [in/sub]", "  b.wav" + kOkay, "2 files processed."})},
      {"destination above the source",
       {"in/src/a.wav", "in/src/sub/b.wav"},
       {},
       {"-s", "in/src", "-d", "in", "-l"},
       lines({"[in/src]", "a.wav" + kOkay, "  [in/src/sub]", "  b.wav" + kOkay,
              "2 files processed."})},
      {"link to an ancestor",
       {"in/a.wav", "in/sub/b.wav"},
       {{"in/sub/up", ".."}, {"in/sub/top", "../.."}},
       {"-s", "in", "-d", "out", "-l"},
       // top leads above the source, where the walk passes over the source
       // (it is inside it) and the destination.
       lines({"[in]", "a.wav" + kOkay, "  [in/sub]", "  b.wav" + kOkay, "    [in/sub/top]",
              "2 files processed."})},
      {"link to the destination",
       {"in/a.wav", "in/sub/b.wav", "out/old.wav"},
       {{"in/peek", "../out"}},
       {"-s", "in", "-d", "out", "-l"},
       lines({"[in]", "a.wav" + kOkay, "  [in/sub]", "  b.wav" + kOkay, "2 files processed."})},
      {"link up into a destination above the source",
       {"in/src/a.wav", "in/src/sub/b.wav"},
       {{"in/src/up", ".."}},
       {"-s", "in/src", "-d", "in", "-l"},
       lines({"[in/src]", "a.wav" + kOkay, "  [in/src/sub]", "  b.wav" + kOkay,
              "2 files processed."})},
      {"link from the source into the rest of a destination above it",
       {"in/src/a.wav", "in/other/c.wav"},
       {{"in/src/side", "../other"}},
       {"-s", "in/src", "-d", "in", "-l"},
       lines({"[in/src]", "a.wav" + kOkay, "1 files processed."})},
      {"link to a sibling",
       {"in/a.wav", "in/sub/b.wav"},
       {{"in/alias", "sub"}},
       {"-s", "in", "-d", "out", "-l"},
       lines({"[in]", "a.wav" + kOkay, "  [in/alias]", "  b.wav" + kOkay, "  [in/sub]",
              "  b.wav" + kOkay, "3 files processed."})},
      {"link to a sibling in place",
       {"in/a.wav", "in/sub/b.wav"},
       {{"in/alias", "sub"}},
       {"-s", "in", "-d", "in", "-l"},
       lines({"[in]", "a.wav" + kOkay, "  [in/alias]", "  b.wav" + kOkay, "2 files processed."})},
      {"links in a loop",
       {"in/a.wav", "in/sub/b.wav"},
       {{"in/sub/loop", "../ring"}, {"in/ring/back", "../sub"}},
       {"-s", "in", "-d", "out", "-l"},
       lines({"[in]", "a.wav" + kOkay, "  [in/ring]", "    [in/ring/back]", "    b.wav" + kOkay,
              "  [in/sub]", "  b.wav" + kOkay, "    [in/sub/loop]", "3 files processed."})},
      {"file link to a file of the same run, in place",
       {"in/a.wav"},
       {{"in/b.wav", "a.wav"}},
       {"-s", "in", "-d", "in"},
       lines({"[in]", "a.wav" + kOkay, "1 files processed."})},
      {"file link into the destination",
       {"in/a.wav"},
       {{"in/z.wav", "../out/a.wav"}},
       {"-s", "in", "-d", "out"},
       lines({"[in]", "a.wav" + kOkay, "1 files processed."})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    fs::remove_all(tree.at("work"));
    for (const std::string& file : c.files) tree.write("work/" + file, kSource);
    bool linked = true;
    for (const auto& [link, target] : c.links) {
      std::error_code ec;
      fs::create_directories(tree.at("work/" + link).parent_path());
      if (target.size() > 4 && target.substr(target.size() - 4) == ".wav")
        fs::create_symlink(ScratchDir::nativePath(target), tree.at("work/" + link), ec);
      else
        fs::create_directory_symlink(ScratchDir::nativePath(target), tree.at("work/" + link), ec);
      linked = linked && !ec;
    }
    if (!linked) {
      std::cout << "(not run here, links cannot be made: " << c.layout << ")\n";
      continue;
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(native(arg));
    const ProgramOutcome outcome = run(args, "work", kLimit);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "To <22050Hz 8bits Stereo>\n" + c.out);
  }
}

TEST_F(ProgramSafety, LeftoverTemporariesAreNoInput) {
  tree.write("work/in/a.wav", kSource);
  tree.write("work/in/.pelmora-tmp-123", kSource);
  tree.write("work/in/sub/.pelmora-tmp-7", kSource);
  // Only the program's own names are passed over.
  tree.write("work/in/.pelmora-tmp-x", kSource);
  const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l", "-p", "*"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[in]", ".pelmora-tmp-x" + kOkay,
                                "a.wav" + kOkay, "  [in/sub]", "2 files processed."}));
  EXPECT_EQ(tree.listTree("work/out"),
            (std::vector<std::string>{".pelmora-tmp-x", "a.wav", "sub"}));
}

#ifndef _WIN32

namespace {

// The shell words that run the program as a user without privileges: none
// when the tests already run as one, setpriv as nobody when they run as
// root; false when neither is possible.
bool unprivileged(std::string& prefix) {
  if (::geteuid() != 0) {
    prefix.clear();
    return true;
  }
  prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  return std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") == 0;
}

}  // namespace

TEST_F(ProgramSafety, AnUnlistableDirectoryIsNamedOnStandardError) {
  std::string asUser;
  if (!unprivileged(asUser)) GTEST_SKIP() << "cannot run the program without privileges";
  tree.write("work/in/a.wav", kSource);
  tree.write("work/in/locked/b.wav", kSource);
  tree.write("work/in/locked/deeper/c.wav", kSource);
  tree.write("work/in/open/d.wav", kSource);
  fs::permissions(tree.at("work"), fs::perms::all);
  fs::permissions(tree.at("work/in/locked"), fs::perms::none);

  const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l"}, "work", asUser);
  EXPECT_EQ(outcome.status, 0);
  // Standard output keeps its form; the log on standard error names what
  // was skipped, once.
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 8bits Stereo>", "[in]", "a.wav" + kOkay, "  [in/locked]",
                   "  [in/open]", "  d.wav" + kOkay, "2 files processed."}));
  EXPECT_EQ(outcome.err, lines({"<in/locked> Cannot be listed: Permission denied."}));
}

// The line on standard error prints the directory's control characters as
// "\xHH" too: a name cannot add a line to the log.
TEST_F(ProgramSafety, AnUnlistableDirectoryWithALineEndInItsNameStaysOneLine) {
  std::string asUser;
  if (!unprivileged(asUser)) GTEST_SKIP() << "cannot run the program without privileges";
  tree.write("work/in/lo\ncked/b.wav", kSource);
  fs::permissions(tree.at("work"), fs::perms::all);
  fs::permissions(tree.at("work/in/lo\ncked"), fs::perms::none);

  const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l"}, "work", asUser);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[in]", "  [in/lo\\x0Acked]",
                                "0 files processed."}));
  EXPECT_EQ(outcome.err, lines({"<in/lo\\x0Acked> Cannot be listed: Permission denied."}));
}

// The user the unprivileged runs are made as: nobody when the tests run as
// root, the tests' own user otherwise.
uid_t unprivilegedUid() {
  return ::geteuid() == 0 ? 65534 : ::geteuid();
}
gid_t unprivilegedGid() {
  return ::geteuid() == 0 ? 65534 : ::getegid();
}

void giveTo(const fs::path& path, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

struct stat statusOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// A file its user may not write keeps its content, whether it is the
// destination of another file or the source itself; only root, who may write
// any file, replaces it.
TEST_F(ProgramSafety, AFileTheUserMayNotWriteIsNotReplaced) {
  std::string asUser;
  if (!unprivileged(asUser)) GTEST_SKIP() << "cannot run the program without privileges";
  const Bytes old = canonicalWave(8000, 8, 1, samples(100));
  const struct {
    const char* who;
    bool root;
    std::string line;
  } cases[] = {
      {"unprivileged", false, " <44100Hz 16bits Stereo> Error [File open error]"},
      {"root", true, kOkay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    if (c.root && ::geteuid() != 0) continue;
    fs::remove_all(tree.at("work"));
    tree.write("work/in/a.wav", kSource);
    tree.write("work/out/a.wav", old);
    tree.write("work/here/b.wav", kSource);
    for (const char* dir : {"work", "work/in", "work/out", "work/here"})
      giveTo(tree.at(dir), unprivilegedUid(), unprivilegedGid(), 0755);
    giveTo(tree.at("work/out/a.wav"), unprivilegedUid(), unprivilegedGid(), 0444);
    giveTo(tree.at("work/here/b.wav"), unprivilegedUid(), unprivilegedGid(), 0444);
    const std::string prefix = c.root ? "" : asUser;

    ProgramOutcome outcome = run({"-s", "in", "-d", "out"}, "work", prefix);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out,
              lines({"To <22050Hz 8bits Stereo>", "[in]", "a.wav" + c.line, "1 files processed."}));
    outcome = run({"-s", "here", "-d", "here"}, "work", prefix);
    EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[here]", "b.wav" + c.line,
                                  "1 files processed."}));
    if (c.root) {
      EXPECT_NE(tree.read("work/out/a.wav"), old);
      EXPECT_NE(tree.read("work/here/b.wav"), kSource);
    } else {
      EXPECT_EQ(tree.read("work/out/a.wav"), old);
      EXPECT_EQ(tree.read("work/here/b.wav"), kSource);
    }
    EXPECT_EQ(tree.names("work/out"), std::vector<std::string>{"a.wav"});
    EXPECT_EQ(tree.names("work/here"), std::vector<std::string>{"b.wav"});
  }
}

// A folder the user may not write into keeps its files: no temporary can be
// made there, so nothing is replaced.
TEST_F(ProgramSafety, AFolderTheUserMayNotWriteIntoKeepsItsFiles) {
  std::string asUser;
  if (!unprivileged(asUser)) GTEST_SKIP() << "cannot run the program without privileges";
  const Bytes a = waveWithListChunk(22050, 8, 2, samples(50));
  tree.write("work/in/a.wav", a);
  giveTo(tree.at("work/in/a.wav"), unprivilegedUid(), unprivilegedGid(), 0644);
  giveTo(tree.at("work/in"), unprivilegedUid(), unprivilegedGid(), 0555);
  const ProgramOutcome outcome = run({"-s", "in", "-d", "in"}, "work", asUser);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 8bits Stereo>", "[in]",
                   "a.wav <22050Hz 8bits Stereo> Error [File open error]", "1 files processed."}));
  EXPECT_EQ(tree.read("work/in/a.wav"), a);
  EXPECT_EQ(tree.names("work/in"), std::vector<std::string>{"a.wav"});
}

// In place, a private recording stays private: its bits, owner and group
// carry over to the converted file.
TEST_F(ProgramSafety, AConvertedFileKeepsItsPermissionsAndOwner) {
  tree.write("work/in/private.wav", kSource);
  tree.write("work/in/shared.wav", kSource);
  giveTo(tree.at("work/in/private.wav"), unprivilegedUid(), unprivilegedGid(), 0600);
  giveTo(tree.at("work/in/shared.wav"), unprivilegedUid(), unprivilegedGid(), 0664);
  const ProgramOutcome outcome = run({"-s", "in", "-d", "in"});
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[in]", "private.wav" + kOkay,
                                "shared.wav" + kOkay, "2 files processed."}));
  const struct {
    const char* name;
    mode_t mode;
  } expected[] = {{"work/in/private.wav", 0600}, {"work/in/shared.wav", 0664}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const struct stat status = statusOf(tree.at(e.name));
    EXPECT_EQ(status.st_mode & 07777, e.mode);
    EXPECT_EQ(status.st_uid, unprivilegedUid());
    EXPECT_EQ(status.st_gid, unprivilegedGid());
    EXPECT_NE(tree.read(e.name), kSource);
  }
}

// Seen from the system calls: a file that replaces another reaches the
// device before the rename, and the rename after it; a new file is given its
// name without a flush, linked where the system has unnamed temporaries,
// else renamed. A replacing unnamed file is linked under a temporary's name
// first, which the rename then moves over the old file.
TEST_F(ProgramSafety, AReplacedFileIsOnTheDeviceBeforeAndAfterTheRename) {
  if (std::system("strace -o /dev/null true 2>/dev/null") != 0)
    GTEST_SKIP() << "strace is not available";
  tree.write("work/in/a.wav", kSource);
  const fs::path trace = tree.at("trace.txt");
  // LeakSanitizer cannot work under a tracer; the sanitizer build turns it
  // off here.
  const std::string prefix =
      "ASAN_OPTIONS=detect_leaks=0 PELMORA_THREADS=1 strace -f -qq -e "
      "trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat -o '" +
      trace.string() + "' ";
#if defined(O_TMPFILE)
  const int probe = ::open(tree.at("work/in").c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
  const bool unnamed = probe >= 0 && ::access("/proc/self/fd", X_OK) == 0;
  if (probe >= 0) ::close(probe);
#else
  const bool unnamed = false;
#endif
  const std::vector<std::string> replacing =
      unnamed ? std::vector<std::string>{"fsync", "link", "rename", "fsync"}
              : std::vector<std::string>{"fsync", "rename", "fsync"};
  const struct {
    const char* run;
    std::vector<std::string> args;
    std::vector<std::string> calls;
  } cases[] = {
      {"new file", {"-s", "in", "-d", "out"}, {unnamed ? "link" : "rename"}},
      {"replacing it", {"-s", "in", "-d", "out"}, replacing},
      {"in place", {"-s", "in", "-d", "in"}, replacing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    const ProgramOutcome outcome = run(c.args, "work", prefix);
    EXPECT_EQ(outcome.status, 0);
    std::vector<std::string> calls;
    std::istringstream text(tree.readText("trace.txt"));
    for (std::string line; std::getline(text, line);) {
      for (const char* call : {"fsync(", "fdatasync(", "rename("}) {
        const std::size_t at = line.find(call);
        if (at != std::string::npos && (at == 0 || line[at - 1] == ' '))
          calls.emplace_back(call, std::strlen(call) - 1);
      }
      if (line.find("renameat") != std::string::npos) calls.emplace_back("rename");
      if (line.rfind("link", 0) == 0 || line.find(" link") != std::string::npos)
        calls.emplace_back("link");
    }
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(ProgramSafety, AReportThatCannotBeWrittenFailsTheRun) {
  tree.write("work/in/a.wav", kSource);
  const struct {
    const char* how;
    const char* prefix;
  } cases[] = {
      {"full device", "sh -c 'exec \"$0\" \"$@\" >/dev/full' "},
      {"closed stream", "sh -c 'exec \"$0\" \"$@\" >&-' "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove_all(tree.at("work/out"));
    const ProgramOutcome outcome = run({"-s", "in", "-d", "out"}, "work", c.prefix);
    EXPECT_EQ(outcome.status, kRejectedStatus);
    EXPECT_EQ(outcome.err, "Standard output could not be written.\n");
    // The conversion itself went ahead.
    EXPECT_EQ(tree.listTree("work/out"), std::vector<std::string>{"a.wav"});
  }
}

TEST_F(ProgramSafety, AFileSizeLimitCostsOneFileNotTheRun) {
  // The shell caps the size of any file the program writes (in 512-byte
  // blocks), which holds for root too. The signal that such a write raises
  // must be at its default (ending the process), as it is for a user's
  // shell: the test run itself may have it ignored.
  const Bytes big = waveWithListChunk(22050, 16, 2, samples(16000));
  const Bytes small = waveWithListChunk(22050, 16, 2, samples(400));
  tree.write("work/in/big.wav", big);
  tree.write("work/in/small.wav", small);
  tree.write("work/in/sub/big.wav", big);
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_DFL);
  const ProgramOutcome outcome =
      run({"-b", "16", "-s", "in", "-d", "in", "-l"}, "work", "ulimit -f 8 && exec ");
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 16bits Stereo>", "[in]",
                   "big.wav <22050Hz 16bits Stereo> Error [IO error]",
                   "small.wav <22050Hz 16bits Stereo> Okay", "  [in/sub]",
                   "  big.wav <22050Hz 16bits Stereo> Error [IO error]", "3 files processed."}));
  EXPECT_EQ(tree.read("work/in/big.wav"), big);
  EXPECT_EQ(tree.read("work/in/sub/big.wav"), big);
  EXPECT_EQ(tree.read("work/in/small.wav"), canonicalWave(22050, 16, 2, samples(400)));
  EXPECT_EQ(tree.listTree("work/in"),
            (std::vector<std::string>{"big.wav", "small.wav", "sub", "sub/big.wav"}));
}

namespace {

// Makes the chain of folders names under top, one step at a time relative
// to the last, so that it may be deeper than any path the system takes,
// and writes bytes as name at its bottom.
void writeAtTheBottom(const fs::path& top, const std::vector<std::string>& names,
                      const std::string& name, const Bytes& bytes) {
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  for (const std::string& level : names) {
    ASSERT_EQ(::mkdirat(at, level.c_str(), 0755), 0);
    const int next = ::openat(at, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    ASSERT_GE(next, 0);
    at = next;
  }
  const int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ::close(at);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// The bytes of name at the bottom of the chain, empty when it is missing.
Bytes readAtTheBottom(const fs::path& top, const std::vector<std::string>& names,
                      const std::string& name) {
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& level : names) {
    const int next = at < 0 ? -1 : ::openat(at, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at >= 0) ::close(at);
    at = next;
  }
  const int fd = at < 0 ? -1 : ::openat(at, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (at >= 0) ::close(at);
  Bytes bytes;
  std::uint8_t block[4096];
  for (ssize_t got = 0; fd >= 0 && (got = ::read(fd, block, sizeof block)) > 0;)
    bytes.insert(bytes.end(), block, block + got);
  if (fd >= 0) ::close(fd);
  return bytes;
}

// Removes work/in and work/out, deeper than the longest path: the scratch
// folder's own removal goes by paths, rm walks by handles.
void removeDeepTrees(const ScratchDir& tree) {
  EXPECT_EQ(std::system(("rm -rf '" + tree.at("work/in").string() + "' '" +
                         tree.at("work/out").string() + "'")
                            .c_str()),
            0);
}

}  // namespace

// Every step of the walk is relative to the folder above it, so a tree
// deeper than the longest path the system takes (PATH_MAX, 4096 bytes) is
// converted like a shallow one.
TEST_F(ProgramSafety, ATreeDeeperThanTheLongestPathIsConverted) {
  const std::vector<std::string> names(130, std::string(40, 'd'));  // 5330 bytes of path
  tree.makeDir("work/in");
  writeAtTheBottom(tree.at("work/in"), {}, "top.wav", kSource);
  writeAtTheBottom(tree.at("work/in"), names, "bottom.wav", kSource);
  tree.write("work/shallow/bottom.wav", kSource);
  const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l"});
  ASSERT_EQ(run({"-s", "shallow", "-d", "expected"}).status, 0);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_NE(
      outcome.out.find("\n" + std::string(2 * names.size(), ' ') + "bottom.wav" + kOkay + "\n"),
      std::string::npos);
  EXPECT_NE(outcome.out.find("\n2 files processed.\n"), std::string::npos);
  EXPECT_EQ(readAtTheBottom(tree.at("work/out"), names, "bottom.wav"),
            tree.read("work/expected/bottom.wav"));
  removeDeepTrees(tree);
}

// The folders named on the command line are opened one level at a time
// too: -s and -d longer than the longest path the system takes whole work,
// and the destination is made level by level.
TEST_F(ProgramSafety, CommandLinePathsLongerThanTheLongestPathWork) {
#ifndef _WIN32
  // qemu-user takes each path the program names through its own lookup
  // first, which gives up past PATH_MAX with an error of its own: the
  // emulator, not the program, refuses the path there.
  if (programIsEmulated()) GTEST_SKIP() << "the emulator refuses paths past PATH_MAX itself";
#endif
  const std::vector<std::string> names(130, std::string(40, 'd'));  // 5330 bytes of path
  tree.makeDir("work/in");
  writeAtTheBottom(tree.at("work/in"), names, "bottom.wav", kSource);
  tree.write("work/shallow/bottom.wav", kSource);
  ASSERT_EQ(run({"-s", "shallow", "-d", "expected"}).status, 0);
  std::string below;
  for (const std::string& name : names) below += "/" + name;
  const std::string source = tree.at("work/in").string() + below;
  const std::string dest = tree.at("work/out").string() + below;
  const ProgramOutcome outcome = run({"-s", source, "-d", dest});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[" + source + "]",
                                "bottom.wav" + kOkay, "1 files processed."}));
  EXPECT_EQ(readAtTheBottom(tree.at("work/out"), names, "bottom.wav"),
            tree.read("work/expected/bottom.wav"));
  removeDeepTrees(tree);
}

#endif
