// End-to-end tests of the destination on ground another user prepared: run
// as root over folders that user nobody may write, with links nobody
// planted there, swapped while the runs go on, or leading to what only root
// may read. A destination link is replaced and never written through, a
// folder link of another user's is not followed, in place nothing outside
// the tree is written, and no conversion is more readable than its source.
// Each test skips itself unless it runs as root with setpriv at hand.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/program_fixture.h"
#include "tests/wave_bytes.h"

using wave_test::Bytes;
using wave_test::canonicalWave;
using wave_test::samples;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

const Bytes kSource = canonicalWave(44100, 16, 2, samples(4000));
const Bytes kSecret = canonicalWave(48000, 16, 2, samples(3000));
const std::string kOkay = " <44100Hz 16bits Stereo> Okay";

class ProgramDestination : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run against another user's files";
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0)
      GTEST_SKIP() << "setpriv cannot run as nobody here";
  }

  // A fresh work folder: private/ holds a recording only root may read or
  // reach, out/ belongs to nobody.
  void prepare() {
    fs::remove_all(tree.at("work"));
    tree.write("work/private/secret.wav", kSecret);
    ASSERT_EQ(::chmod(tree.at("work").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tree.at("work/private").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(tree.at("work/private/secret.wav").c_str(), 0600), 0);
    tree.makeDir("work/out");
    giveToNobody("work/out");
  }

  void giveToNobody(const std::string& path) {
    ASSERT_EQ(::lchown(tree.at(path).c_str(), kNobody, kNogroup), 0) << path;
  }

  // Runs a shell command in the work folder as user nobody.
  void asNobody(const std::string& command) {
    const std::string line = "cd '" + tree.at("work").string() +
                             "' && setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" +
                             command + "'";
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
  }

  void expectPrivateUntouched() {
    EXPECT_EQ(tree.names("work/private"), std::vector<std::string>{"secret.wav"});
    EXPECT_EQ(tree.read("work/private/secret.wav"), kSecret);
  }

  bool isLink(const std::string& path) const { return fs::is_symlink(tree.at(path)); }
};

mode_t currentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

}  // namespace

TEST_F(ProgramDestination, NoLinkAnotherUserLeftRedirectsAWrite) {
  using Setup = std::function<void()>;
  using Check = std::function<void()>;
  const struct {
    const char* layout;
    Setup setup;
    std::vector<std::string> args;
    std::string out;
    Check check;
  } cases[] = {
      {"a file link planted in the destination",
       [this] {
         tree.write("work/in/k.wav", kSource);
         asNobody("ln -s ../private/secret.wav out/k.wav");
       },
       {"-s", "in", "-d", "out"},
       lines({"[in]", "k.wav" + kOkay, "1 files processed."}),
       [this] {
         EXPECT_FALSE(isLink("work/out/k.wav"));
         EXPECT_TRUE(fs::is_regular_file(tree.at("work/out/k.wav")));
       }},
      {"a folder link planted in the destination",
       [this] {
         tree.write("work/in/sub/y.wav", kSource);
         asNobody("ln -s ../private out/sub");
       },
       {"-s", "in", "-d", "out", "-l"},
       lines({"[in]", "  [in/sub]", "  <out/sub> Failed to create.", "0 files processed."}),
       [this] { EXPECT_TRUE(isLink("work/out/sub")); }},
      {"a folder link of the user's own in the destination is followed",
       [this] {
         tree.write("work/in/sub/y.wav", kSource);
         tree.makeDir("work/mine");
         fs::create_directory_symlink("../mine", tree.at("work/out/sub"));
       },
       {"-s", "in", "-d", "out", "-l"},
       lines({"[in]", "  [in/sub]", "  y.wav" + kOkay, "1 files processed."}),
       [this] { EXPECT_EQ(tree.names("work/mine"), std::vector<std::string>{"y.wav"}); }},
      {"a destination made of links to the sources (cp -rs)",
       [this] {
         tree.write("work/in/a.wav", kSource);
         tree.write("work/in/sub/b.wav", kSource);
         asNobody("cp -rs \"$(pwd)/in/.\" out/");
       },
       {"-s", "in", "-d", "out", "-l"},
       lines({"[in]", "a.wav" + kOkay, "  [in/sub]", "  b.wav" + kOkay, "2 files processed."}),
       [this] {
         EXPECT_EQ(tree.read("work/in/a.wav"), kSource);
         EXPECT_EQ(tree.read("work/in/sub/b.wav"), kSource);
         EXPECT_FALSE(isLink("work/out/a.wav"));
         EXPECT_FALSE(isLink("work/out/sub/b.wav"));
         EXPECT_NE(tree.read("work/out/a.wav"), kSource);
       }},
      {"in place, a file link out of the tree",
       [this] {
         tree.write("work/in/a.wav", kSource);
         tree.write("work/elsewhere/master.wav", kSource);
         giveToNobody("work/in");
         asNobody("ln -s ../elsewhere/master.wav in/link.wav");
       },
       {"-s", "in", "-d", "in"},
       lines({"[in]", "a.wav" + kOkay, "link.wav" + kOkay, "2 files processed."}),
       [this] {
         EXPECT_EQ(tree.read("work/elsewhere/master.wav"), kSource);
         EXPECT_FALSE(isLink("work/in/link.wav"));
       }},
      {"in place, a folder link out of the tree, even the user's own",
       [this] {
         tree.write("work/in/a.wav", kSource);
         tree.write("work/elsewhere/c.wav", kSource);
         fs::create_directory_symlink("../elsewhere", tree.at("work/in/ext"));
       },
       {"-s", "in", "-d", "in", "-l"},
       lines({"[in]", "a.wav" + kOkay, "  [in/ext]", "  <in/ext> Failed to create.",
              "1 files processed."}),
       [this] {
         EXPECT_EQ(tree.names("work/elsewhere"), std::vector<std::string>{"c.wav"});
         EXPECT_EQ(tree.read("work/elsewhere/c.wav"), kSource);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    prepare();
    if (HasFatalFailure()) return;
    c.setup();
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(native(arg));
    const ProgramOutcome outcome = run(args, "work", "timeout 20 ");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "To <22050Hz 8bits Stereo>\n" + c.out);
    expectPrivateUntouched();
    c.check();
  }
}

// A conversion is never more readable than its source: a link in nobody's
// tree to root's private recording gives a file only root may read in
// nobody's destination.
TEST_F(ProgramDestination, ANewFileIsNoMoreReadableThanItsSource) {
  prepare();
  tree.write("work/in/open.wav", kSource);
  tree.write("work/in/group.wav", kSource);
  ASSERT_EQ(::chmod(tree.at("work/in/open.wav").c_str(), 0644), 0);
  ASSERT_EQ(::chmod(tree.at("work/in/group.wav").c_str(), 0640), 0);
  giveToNobody("work/in");
  asNobody("ln -s ../private/secret.wav in/s.wav");
  const ProgramOutcome outcome = run({"-s", "in", "-d", "out"});
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 8bits Stereo>", "[in]", "group.wav" + kOkay, "open.wav" + kOkay,
                   "s.wav <48000Hz 16bits Stereo> Okay", "3 files processed."}));
  const mode_t mask = currentUmask();
  EXPECT_EQ(modeOf(tree.at("work/out/s.wav")), 0600 & ~mask);
  EXPECT_EQ(modeOf(tree.at("work/out/group.wav")), 0640 & ~mask);
  EXPECT_EQ(modeOf(tree.at("work/out/open.wav")), 0644 & ~mask);
  expectPrivateUntouched();
}

// nobody swaps the destination folder for a link to root's private folder
// and back, as fast as it can, while root's runs go on: no output and no
// temporary may ever land there.
TEST_F(ProgramDestination, AFolderSwappedForALinkDuringTheRunsIsNeverWrittenThrough) {
  prepare();
  // Appended, since GCC 12 takes `"literal" + std::to_string(i)` here for an
  // overlapping copy on 32-bit x86 (a false -Wrestrict).
  for (int i = 0; i < 8; ++i)
    tree.write(std::string("work/in/sub/y").append(std::to_string(i)).append(".wav"),
               canonicalWave(44100, 16, 2, samples(20000)));
  tree.makeDir("work/out/sub");
  giveToNobody("work/out/sub");
  const std::string sub = tree.at("work/out/sub").string();
  const std::string aside = tree.at("work/out/sub.real").string();
  const pid_t swapper = ::fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    for (;;) {
      (void)::rename(sub.c_str(), aside.c_str());
      // Each step may fail while the run holds the name; the loop goes on.
      if (::symlink("../private", sub.c_str()) == 0) (void)::unlink(sub.c_str());
      (void)::rename(aside.c_str(), sub.c_str());
    }
  }
  int runs = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < end) {
    const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l"}, "work", "timeout 20 ");
    EXPECT_EQ(outcome.status, 0);
    ++runs;
  }
  ::kill(swapper, SIGKILL);
  int status = 0;
  ::waitpid(swapper, &status, 0);
  EXPECT_GT(runs, 1);
  expectPrivateUntouched();
}

#endif
