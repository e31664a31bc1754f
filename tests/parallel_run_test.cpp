// Runs the built program with several workers and checks that nothing the
// user can see depends on how many: the report byte for byte, the count,
// the exit status and every file written, against a run that handles one
// file at a time (PELMORA_THREADS=1). Also: a tree cut into disjoint
// subtrees converted run by run gives the files of one run over the whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/noise.h"
#include "tests/program_fixture.h"
#include "tests/run_program.h"
#include "tests/scratch_dir.h"
#include "tests/wave_bytes.h"
#include "tests/wave_cases.h"

namespace fs = std::filesystem;
using namespace wave_test;

namespace {

// Sets PELMORA_THREADS for the programs started while it lives; they
// inherit the test's environment.
struct ThreadsSetting {
  explicit ThreadsSetting(const std::string& value) {
#ifdef _WIN32
    _putenv_s("PELMORA_THREADS", value.c_str());
#else
    setenv("PELMORA_THREADS", value.c_str(), 1);
#endif
  }
  ~ThreadsSetting() {
#ifdef _WIN32
    _putenv_s("PELMORA_THREADS", "");
#else
    unsetenv("PELMORA_THREADS");
#endif
  }
  ThreadsSetting(const ThreadsSetting&) = delete;
  ThreadsSetting& operator=(const ThreadsSetting&) = delete;
};

// frames stereo 16-bit frames of noise, whose bytes differ from seed to seed.
Bytes stereoNoise(std::size_t frames, std::uint32_t seed) {
  return noiseBytes(frames * 4, seed);
}

// Everything a run can meet, so that lines of every kind interleave: every
// image of the reader's table (each load failure and the good ones), files
// the converter refuses, files large enough to finish long after the small
// ones listed behind them, entries that are not regular files, links to
// directories (one walked again, one leading back up), a destination
// directory that cannot be made, and a destination file that cannot be
// replaced. Returns whether the links could be made.
bool makeMixedTree(const ScratchDir& tree, const std::string& top) {
  const std::string in = top + "/in/";
  const char* dirs[] = {"", "a/", "a/b/", "a/b/deep/", "c/", "e/"};
  int spread = 0;
  for (const WaveCase& c : waveCases())
    tree.write(in + dirs[spread++ % 6] + c.name + ".wav", c.bytes);
  for (int i = 0; i < 6; ++i) {
    // Big files first in each folder ("0big" sorts before the rest).
    tree.write(in + dirs[i] + "0big" + std::to_string(i) + ".wav",
               canonicalWave(96000, 16, 2, stereoNoise(200000 + 40000 * i, i)));
    tree.write(in + dirs[i] + "small" + std::to_string(i) + ".wav",
               canonicalWave(44100, 16, 2, stereoNoise(3000 + i, 100 + i)));
    tree.write(in + dirs[i] + "twelve" + std::to_string(i) + ".wav",
               canonicalWave(44100, 12, 2, stereoNoise(100, 200 + i)));
  }
  tree.makeDir(in + "folder.wav");
  // A destination directory in the way of c/, a directory in the way of
  // one destination file.
  tree.write(top + "/out/c", "in the way");
  tree.makeDir(top + "/out/a/small1.wav");
  bool linked = true;
#ifndef _WIN32
  EXPECT_EQ(mkfifo(tree.at(in + "e/pipe.wav").string().c_str(), 0600), 0);
#endif
  std::error_code ec;
  fs::create_directory_symlink("a/b", tree.at(in + "link"), ec);
  linked = linked && !ec;
  fs::create_directory_symlink("..", tree.at(in + "a/up"), ec);
  linked = linked && !ec;
  fs::create_symlink("missing.wav", tree.at(in + "e/dangling.wav"), ec);
  linked = linked && !ec;
  return linked;
}

// Every entry of the tree below dir with its bytes (directories empty).
std::vector<std::pair<std::string, Bytes>> contents(const ScratchDir& tree,
                                                    const std::string& dir) {
  std::vector<std::pair<std::string, Bytes>> out;
  for (const std::string& entry : tree.listTree(dir)) {
    const std::string path = dir + "/" + entry;
    out.emplace_back(entry, fs::is_regular_file(tree.at(path)) ? tree.read(path) : Bytes{});
  }
  return out;
}

}  // namespace

TEST(ParallelRun, TheReportAndTheFilesDoNotDependOnTheWorkers) {
  ScratchDir tree;
  const std::vector<std::string> counts = {"1", "2", "5", "16"};
  bool linked = true;
  for (const std::string& count : counts)
    linked = makeMixedTree(tree, std::string("t") + count) && linked;

  std::vector<ProgramOutcome> outcomes;
  for (const std::string& count : counts) {
    const ThreadsSetting threads(count);
    outcomes.push_back(runInDirectory(programPath(), {"-s", "in", "-d", "out", "-l"},
                                      tree.at(std::string("t") + count), tree.root));
  }
  const ProgramOutcome& one = outcomes[0];
  // The serial run itself met every kind of line.
  for (const char* expected : {"Okay", "Error [IO error]", "Error [Not RIFF format]",
                               "Error [ACM open error]", "Failed to create."})
    EXPECT_NE(one.out.find(expected), std::string::npos) << expected;
  // Links and FIFOs cannot be made under Wine; the rest of the tree still
  // counts there.
  const std::string linkHeader =
      std::string("  [in") + static_cast<char>(fs::path::preferred_separator) + "link]";
  if (linked) {
    EXPECT_NE(one.out.find(linkHeader), std::string::npos);
    EXPECT_NE(one.out.find("Error [File open error]"), std::string::npos);
  }
  for (std::size_t i = 1; i < counts.size(); ++i) {
    SCOPED_TRACE("PELMORA_THREADS=" + counts[i]);
    EXPECT_EQ(outcomes[i].status, one.status);
    EXPECT_EQ(outcomes[i].out, one.out);
    EXPECT_EQ(outcomes[i].err, one.err);
    EXPECT_TRUE(contents(tree, "t" + counts[i] + "/out") == contents(tree, "t1/out"));
  }
}

TEST(ParallelRun, ConvertingInPlaceGivesTheSameFilesWithAnyWorkers) {
  // Every file is read and replaced in the tree that is being walked, and
  // a link makes one folder reachable twice, so it is converted twice: a
  // folder listed before the files written into it are complete would see
  // other files.
  ScratchDir tree;
  for (const char* count : {"1", "8"}) {
    for (int i = 0; i < 8; ++i) {
      tree.write(std::string("t") + count + "/in/" + std::to_string(i) + ".wav",
                 canonicalWave(48000, 16, 2, stereoNoise(20000 + 5000 * i, i)));
      tree.write(std::string("t") + count + "/in/sub/" + std::to_string(i) + ".wav",
                 canonicalWave(44100, 16, 2, stereoNoise(20000, 50 + i)));
    }
    std::error_code ec;  // not under Wine: then each folder is converted once
    fs::create_directory_symlink("sub", tree.at(std::string("t") + count + "/in/again"), ec);
  }
  ProgramOutcome outcomes[2];
  int n = 0;
  for (const char* count : {"1", "8"}) {
    const ThreadsSetting threads(count);
    outcomes[n++] = runInDirectory(programPath(), {"-r", "32000", "-s", "in", "-d", "in", "-l"},
                                   tree.at(std::string("t") + count), tree.root);
  }
  EXPECT_EQ(outcomes[1].out, outcomes[0].out);
  EXPECT_TRUE(contents(tree, "t8/in") == contents(tree, "t1/in"));
}

// In place, with file names that are links (to a file of the same folder,
// sorting before or after it; of another folder; outside the tree; to
// another link), many workers must give the one-worker report and bytes:
// a link met while the file it leads to is being replaced must never be
// converted from the replacement. Shuffled layouts, repeated;
// PELMORA_LINK_SEED starts the seeds elsewhere.
TEST(ParallelRun, InPlaceWithFileLinksAnyWorkersGiveTheOneWorkerRun) {
  std::uint32_t first = 1;
  if (const char* seed = std::getenv("PELMORA_LINK_SEED")) first = std::strtoul(seed, nullptr, 10);
  for (std::uint32_t seed = first; seed < first + 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScratchDir tree;
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t n) {
      return static_cast<std::size_t>(random() % static_cast<std::uint32_t>(n));
    };
    // The folders below in/, and how a link in one reaches another.
    const std::vector<std::string> dirs = {"", "a/", "b/"};
    const auto reach = [](const std::string& from, const std::string& to) {
      std::string path = from.empty() ? "" : "../";
      path += to;
      return path;
    };
    std::vector<std::string> files;  // under in/
    for (const std::string& dir : dirs)
      for (int i = 0; i < 12; ++i) {
        const std::string name = dir + "f" + std::to_string(10 + i) + ".wav";
        tree.write("pristine/in/" + name,
                   canonicalWave(44100, 16, 2, stereoNoise(1000 + pick(40000), seed * 100 + i)));
        files.push_back(name);
      }
    // A folder of small files and many links to them behind: the walk meets
    // each link while the file it names may just be taking its new content.
    for (int i = 0; i < 10; ++i)
      tree.write("pristine/in/flat/f" + std::to_string(10 + i) + ".wav",
                 canonicalWave(44100, 16, 2, stereoNoise(2000 + pick(4000), seed * 1000 + i)));
    for (int i = 0; i < 40; ++i) {
      std::error_code ec;
      fs::create_symlink("f" + std::to_string(10 + pick(10)) + ".wav",
                         tree.at("pristine/in/flat/z" + std::to_string(10 + i) + ".wav"), ec);
      if (ec) GTEST_SKIP() << "symbolic links cannot be made here";
    }
    for (int i = 0; i < 3; ++i)
      tree.write("pristine/elsewhere/e" + std::to_string(i) + ".wav",
                 canonicalWave(48000, 16, 1, stereoNoise(2000 + pick(20000), seed * 7 + i)));
    std::vector<std::string> links;
    bool linked = true;
    for (int i = 0; i < 16; ++i) {
      const std::string& dir = dirs[pick(dirs.size())];
      // "a" names sort before every file, "z" names after.
      std::string name = dir;
      name += pick(2) == 0 ? 'a' : 'z';
      name += std::to_string(10 + i);
      name += ".wav";
      std::string target;
      switch (pick(4)) {
        case 0: {  // a file of the top folder, from itself or from below
          if (!dir.empty()) target = "../";
          target += files[pick(12)];
          break;
        }
        case 1: {  // a file of any folder
          const std::string& file = files[pick(files.size())];
          target = reach(dir, file);
          break;
        }
        case 2:  // outside the tree
          target = reach(dir, "../elsewhere/e" + std::to_string(pick(3)) + ".wav");
          break;
        default:  // an earlier link, wherever it is
          target = links.empty() ? "f10.wav" : reach(dir, links[pick(links.size())]);
      }
      std::error_code ec;
      fs::create_symlink(target, tree.at("pristine/in/" + name), ec);
      linked = linked && !ec;
      links.push_back(name);
    }
    if (!linked) GTEST_SKIP() << "symbolic links cannot be made here";

    // One run with one worker, three with 15, each on its own copy.
    std::vector<ProgramOutcome> outcomes;
    for (const char* count : {"1", "15", "15", "15"}) {
      const std::string top = "t" + std::to_string(outcomes.size());
      fs::copy(tree.at("pristine"), tree.at(top),
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      const ThreadsSetting threads(count);
      outcomes.push_back(
          runInDirectory(programPath(), {"-s", "in", "-d", "in", "-l"}, tree.at(top), tree.root));
    }
    for (std::size_t i = 1; i < outcomes.size(); ++i) {
      EXPECT_EQ(outcomes[i].status, outcomes[0].status);
      EXPECT_EQ(outcomes[i].out, outcomes[0].out);
      EXPECT_EQ(outcomes[i].err, outcomes[0].err);
      EXPECT_TRUE(contents(tree, "t" + std::to_string(i)) == contents(tree, "t0"));
    }
    if (HasFailure()) return;
  }
}

TEST(ParallelRun, DisjointSubtreesInSeparateRunsGiveTheFilesOfOneRun) {
  ScratchDir tree;
  const char* files[] = {"top.wav", "a/one.wav", "a/deeper/two.wav", "b/three.wav", "c/d/four.wav"};
  std::uint32_t seed = 0;
  for (const char* file : files)
    tree.write(std::string("in/") + file, canonicalWave(44100, 16, 2, stereoNoise(30000, ++seed)));

  const auto run = [&](const std::vector<std::string>& args) {
    const ProgramOutcome outcome = runInDirectory(programPath(), args, tree.root, tree.root);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.find("Error"), std::string::npos) << outcome.out;
  };
  run({"-s", "in", "-d", "whole", "-l"});
  // One run per subdirectory, as separate machines would do them, and one
  // without -l for the files at the top.
  for (const char* sub : {"a", "b", "c"})
    run({"-s", std::string("in/") + sub, "-d", std::string("split/") + sub, "-l"});
  run({"-s", "in", "-d", "split"});

  EXPECT_EQ(contents(tree, "split").size(), 10u);  // 5 files, 5 directories
  EXPECT_TRUE(contents(tree, "split") == contents(tree, "whole"));
}

#ifndef _WIN32
TEST(ParallelRun, LargeFilesUnderAnAddressSpaceLimitConvertAsOneAtATimeDoes) {
  // Each file needs about 54 MiB (40 MiB read, its conversion to 22050 Hz
  // 8-bit a tenth of that, the converter's working memory); under the limit
  // two fit at once, eight do not. Files that would not fit beside others
  // wait for memory instead of failing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
  ScratchDir tree;
  for (int i = 0; i < 8; ++i)
    tree.write("in/" + std::to_string(i) + ".wav",
               canonicalWave(44100, 16, 2, stereoNoise(10u << 20, static_cast<std::uint32_t>(i))));
  ProgramOutcome outcomes[2];
  int n = 0;
  for (const char* count : {"1", "8"}) {
    const ThreadsSetting threads(count);
    outcomes[n++] = runInDirectory(programPath(), {"-s", "in", "-d", std::string("out") + count},
                                   tree.root, tree.root, addressSpaceLimit(300000ULL << 10));
  }
  EXPECT_EQ(outcomes[0].status, 0);
  EXPECT_EQ(outcomes[0].out.find("Error"), std::string::npos) << outcomes[0].out;
  EXPECT_EQ(outcomes[1].status, 0);
  EXPECT_EQ(outcomes[1].out, outcomes[0].out);
  EXPECT_TRUE(contents(tree, "out8") == contents(tree, "out1"));
}
#endif
