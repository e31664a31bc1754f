// End-to-end tests of the destination on ground another user prepared: run
// as root over folders that user nobody may write, with links nobody
// planted there, swapped while the runs go on, or leading to what only root
// may read. A destination link is replaced and never written through, a
// folder link of another user's is not followed, in place nothing outside
// the tree is written, and no conversion is more readable than its source.
// Each test skips itself unless it runs as root with setpriv at hand.

#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

// Whatever nobody left at a destination name, root's conversion of its own
// private recording is no more open than that recording: a file nobody
// planted, a hard link to a file of root's (one set-user-ID among them), a
// set-group-ID folder of nobody's, a socket or a device at the name. Only
// a file of the source's owner keeps its owner and, within the source's
// bits, its own (an in-place run over nobody's tree).
TEST_F(ProgramDestination, NothingAtTheNameOpensTheConversionWiderThanItsSource) {
  struct Owned {
    uid_t owner;
    gid_t group;
    mode_t mode;
  };
  // A file of nobody's with those bits, and a hard link to a file of
  // root's with those bits, at the destination name.
  const auto plantedFile = [this](const std::string& mode) {
    return [this, mode] { asNobody("echo planted >out/s.wav && chmod " + mode + " out/s.wav"); };
  };
  const auto hardLinkTo = [this](const std::string& file, mode_t mode) {
    return [this, file, mode] {
      tree.write(file, kSecret);
      ASSERT_EQ(::chmod(tree.at(file).c_str(), mode), 0);
      fs::create_hard_link(tree.at(file), tree.at("work/out/s.wav"));
    };
  };
  const struct {
    const char* layout;
    Owned source;
    std::function<void()> plant;  // into out/, which is nobody's
    Owned expected;               // before the umask, for a new file
    bool umasked;
  } cases[] = {
      {"a file nobody planted, 0644", {0, 0, 0600}, plantedFile("0644"), {0, 0, 0600}, true},
      {"a file nobody planted, 0666", {0, 0, 0600}, plantedFile("0666"), {0, 0, 0600}, true},
      {"a file nobody planted, 06777", {0, 0, 0600}, plantedFile("06777"), {0, 0, 0600}, true},
      {"a hard link to a file of root's, 0666",
       {0, 0, 0600},
       hardLinkTo("work/root-open.wav", 0666),
       {0, 0, 0600},
       true},
      {"a hard link to a set-user-ID file of root's",
       {0, 0, 0600},
       hardLinkTo("work/root-setuid", 04755),
       {0, 0, 0600},
       true},
      {"a set-group-ID folder of nobody's",
       {0, 0, 0640},
       [this] { ASSERT_EQ(::chmod(tree.at("work/out").c_str(), 02777), 0); },
       {0, kNogroup, 0600},
       true},
      {"a socket of nobody's, 0777",
       {0, 0, 0600},
       [this] {
         const pid_t child = ::fork();
         ASSERT_GE(child, 0);
         if (child == 0) {
           const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
           sockaddr_un address{};
           address.sun_family = AF_UNIX;
           std::strcpy(address.sun_path, "s.wav");
           const bool bound =
               ::chdir(tree.at("work/out").c_str()) == 0 && fd >= 0 &&
               ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
           ::_exit(bound ? 0 : 1);
         }
         int status = 0;
         ASSERT_EQ(::waitpid(child, &status, 0), child);
         ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
         ASSERT_EQ(::chmod(tree.at("work/out/s.wav").c_str(), 0777), 0);
         giveToNobody("work/out/s.wav");
       },
       {0, 0, 0600},
       true},
      {"a character device of nobody's, 0666",
       {0, 0, 0600},
       [this] {
         ASSERT_EQ(::mknod(tree.at("work/out/s.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         ASSERT_EQ(::chmod(tree.at("work/out/s.wav").c_str(), 0666), 0);
         giveToNobody("work/out/s.wav");
       },
       {0, 0, 0600},
       true},
      {"nobody's own earlier conversion of nobody's recording",
       {kNobody, kNogroup, 0640},
       [this] { asNobody("echo earlier >out/s.wav && chmod 04664 out/s.wav"); },
       {kNobody, kNogroup, 0640},
       false},
  };
  const mode_t mask = currentUmask();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    prepare();
    if (HasFatalFailure()) return;
    tree.write("work/in/s.wav", kSecret);
    ASSERT_EQ(::chmod(tree.at("work/in").c_str(), 0755), 0);
    ASSERT_EQ(::chown(tree.at("work/in/s.wav").c_str(), c.source.owner, c.source.group), 0);
    ASSERT_EQ(::chmod(tree.at("work/in/s.wav").c_str(), c.source.mode), 0);
    c.plant();
    if (HasFatalFailure()) return;
    const ProgramOutcome outcome = run({"-s", "in", "-d", "out"}, "work", "timeout 20 ");
    EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[in]",
                                  "s.wav <48000Hz 16bits Stereo> Okay", "1 files processed."}));
    struct stat status {};
    ASSERT_EQ(::lstat(tree.at("work/out/s.wav").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_EQ(status.st_uid, c.expected.owner);
    EXPECT_EQ(status.st_gid, c.expected.group);
    EXPECT_EQ(status.st_mode & 07777, c.expected.mode & (c.umasked ? ~mask : 07777));
    EXPECT_NE(tree.read("work/out/s.wav"), kSecret);
    // nobody may not read it, as nobody may not read its source.
    const std::string canRead = "cd '" + tree.at("work").string() +
                                "' && setpriv --reuid=65534 --regid=65534 --clear-groups "
                                "sh -c 'cat out/s.wav >/dev/null 2>&1'";
    const std::string couldRead = "cd '" + tree.at("work").string() +
                                  "' && setpriv --reuid=65534 --regid=65534 --clear-groups "
                                  "sh -c 'cat in/s.wav >/dev/null 2>&1'";
    EXPECT_EQ(std::system(canRead.c_str()) == 0, std::system(couldRead.c_str()) == 0);
    expectPrivateUntouched();
    // A file a hard link shared keeps its content and bits.
    for (const char* shared : {"work/root-open.wav", "work/root-setuid"})
      if (fs::exists(tree.at(shared))) {
        EXPECT_EQ(tree.read(shared), kSecret);
      }
  }
}

// A folder link at a destination folder's name that has another hard link
// (made to a link of root's such as /var/run) is nobody's to plant: it is
// not followed, though the link's inode is root's.
TEST_F(ProgramDestination, AHardLinkToALinkOfRootsIsNotFollowed) {
  prepare();
  tree.write("work/in/sub/y.wav", kSource);
  fs::create_directory_symlink("private", tree.at("work/root-link"));
  ASSERT_EQ(::linkat(AT_FDCWD, tree.at("work/root-link").c_str(), AT_FDCWD,
                     tree.at("work/out/sub").c_str(), 0),
            0);
  const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l"}, "work", "timeout 20 ");
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[in]", "  [in/sub]",
                                "  <out/sub> Failed to create.", "0 files processed."}));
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
