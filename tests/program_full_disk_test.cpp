// The built program writing onto a disk too small for all it is asked to
// write: a file system mounted for the test, small in space or in file
// entries. Whatever the number of workers, the report, the files that are
// there afterwards and their bytes are those of a run of one worker; no
// temporary is left and nothing partial takes a name. Mounting needs root
// (and, for the ext4 image, mkfs.ext4 and a loop device); elsewhere the
// cases skip.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/noise.h"
#include "tests/program_fixture.h"
#include "tests/wave_bytes.h"

using namespace wave_test;

namespace {

// A small file system mounted at a folder for as long as it lives: a tmpfs
// with the options given, or (type "ext4") an image of size bytes made
// beside the folder and mounted through a loop device.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& at, const std::string& type, const std::string& options,
                  std::uintmax_t size)
      : point_(at) {
    if (geteuid() != 0) return;
    fs::create_directories(point_);
    std::string command;
    if (type == "ext4") {
      const fs::path image = point_.string() + ".img";
      { std::ofstream make(image, std::ios::binary); }
      fs::resize_file(image, size);
      command = "mkfs.ext4 -q -F '" + image.string() + "' >/dev/null 2>&1 && mount -o loop '" +
                image.string() + "' '" + point_.string() + "' 2>/dev/null";
    } else {
      command = "mount -t tmpfs -o " + options + " tmpfs '" + point_.string() + "' 2>/dev/null";
    }
    mounted_ = std::system(command.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) {
      const int unmounted = std::system(("umount '" + point_.string() + "'").c_str());
      EXPECT_EQ(unmounted, 0) << "left mounted: " << point_.string();
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  [[nodiscard]] bool mounted() const { return mounted_; }

 private:
  fs::path point_;
  bool mounted_ = false;
};

struct FullDiskCase {
  const char* what;
  const char* type;     // "tmpfs" or "ext4"
  const char* options;  // a tmpfs's mount options
  std::uintmax_t imageBytes;
  int folders;  // 0: every file in the source directory itself, no -l
  int filesPerFolder;
  std::size_t smallBytes;  // each file's samples, of noise
  std::uint32_t bigBytes;  // a large file's samples, first in its folder; 0 for none
};

// The case's name in a failure's message.
void PrintTo(const FullDiskCase& c, std::ostream* out) {
  *out << c.what;
}

}  // namespace

class ProgramFullDisk : public ProgramTest, public ::testing::WithParamInterface<FullDiskCase> {};

// One worker decides what fits: files are written one after another, each
// finding the room the files before it left. With more, the large file
// fills the disk while the small ones are being written beside it, and
// folders are made while the files before them still run.
TEST_P(ProgramFullDisk, GivesTheReportOfOneWorker) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const FullDiskCase& c = GetParam();
  std::vector<std::string> folders;
  if (c.folders == 0) folders.emplace_back("in");
  for (int d = 0; d < c.folders; ++d) folders.push_back("in/d" + std::to_string(d));
  for (std::size_t d = 0; d < folders.size(); ++d) {
    tree.makeDir("work/" + folders[d]);
    if (c.bigBytes > 0)
      writeSilentWave(tree.at("work/" + folders[d] + "/a-big.wav"), 44100, 16, 2, c.bigBytes);
    for (int f = 0; f < c.filesPerFolder; ++f)
      tree.write("work/" + folders[d] + "/f" + std::to_string(f) + ".wav",
                 canonicalWave(44100, 16, 2,
                               noiseBytes(c.smallBytes, static_cast<std::uint32_t>(d * 100 + f))));
  }
  std::vector<std::string> args = {"-s", "in", "-d", "out"};
  if (c.folders > 0) args.emplace_back("-l");

  ProgramOutcome one;
  std::vector<std::string> oneTree;
  for (const char* workers : {"1", "2", "8", "15"}) {
    SCOPED_TRACE(std::string(c.what) + ", PELMORA_THREADS=" + workers);
    const SmallFileSystem disk(tree.at("work/out"), c.type, c.options, c.imageBytes);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a " << c.type << " here";
    const ProgramOutcome outcome =
        run(args, "work", std::string("env PELMORA_THREADS=") + workers + " ");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::string> written = tree.listTree("work/out");
    for (const std::string& name : written)
      EXPECT_EQ(name.find("pelmora-tmp"), std::string::npos) << "a temporary is left: " << name;
    if (c.bigBytes > 0) {
      for (const std::string& folder : folders)
        EXPECT_FALSE(tree.exists("work/out" + folder.substr(2) + "/a-big.wav"))
            << "a partial file took its name";
    }
    if (one.out.empty()) {
      one = outcome;
      oneTree = written;
      // The disk is too small for the run: some file or folder is refused.
      EXPECT_NE(one.out.find("Error ["), std::string::npos) << one.out;
      continue;
    }
    EXPECT_EQ(outcome.out, one.out);
    EXPECT_EQ(outcome.err, one.err);
    EXPECT_EQ(written, oneTree);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Disks, ProgramFullDisk,
    ::testing::Values(
        // 12 MB of output from the large file on a disk of 8 MB, beside
        // 40 files of 64 KB that fit.
        FullDiskCase{"space", "tmpfs", "size=8m", 0, 0, 40, 256 << 10, 48 << 20},
        // 80 files of 64 KB on a disk of 4 MB: which of them fit depends on
        // which come first.
        FullDiskCase{"space for some", "tmpfs", "size=4m", 0, 0, 80, 256 << 10, 0},
        // 36 files in three folders and 24 entries: the second folder's
        // files run short, the third folder cannot be made.
        FullDiskCase{"entries", "tmpfs", "nr_inodes=24", 0, 3, 12, 400, 0},
        // The same large file on ext4, which reserves its blocks as the
        // writes come.
        FullDiskCase{"ext4 space", "ext4", "", 16 << 20, 0, 40, 256 << 10, 96 << 20}),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });
