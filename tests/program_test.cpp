// Runs the built program on trees made for each test and checks both
// streams, the exit status and what ends up on disk.
//
// The suites named ProgramWithWavFiles read and write real WAV files and so
// rely on the WAV reader and writer; the others hold no file that must load.
// Only LayeredWalkReportsEveryFile changes a file's format (c.wav, 8-bit mono
// to 16-bit stereo) and so needs the sample converter as well; every other
// run converts to the format the files already have.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/program_fixture.h"
#include "tests/usage_text.h"
#include "tests/wave_bytes.h"

using wave_test::Bytes;
using wave_test::canonicalWave;
using wave_test::samples;
using wave_test::waveWithListChunk;

namespace {

using ProgramCommandLine = ProgramTest;
using ProgramWalk = ProgramTest;
using ProgramWithWavFiles = ProgramTest;

const Bytes kSamples16Stereo = samples(400);  // 100 frames
const Bytes kSamples8Mono = samples(50);      // 50 frames

}  // namespace

TEST_F(ProgramCommandLine, RejectedRunsWriteOnlyToStandardError) {
  tree.write("work/file.wav", "x");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, kUsage},
      {{"-h"}, kUsage},
      {{"-d", "out", "-l", "--help"}, kUsage},
      {{"-l"}, std::string("Destination directory is not specified.\n") + kUsage},
      {{"-d", "out", "-s"}, "Source directory is not specified.\n"},
      {{"-d", "out", "-r", ""}, "Sampling rate is not specified.\n"},
      {{"-x", "-d", "out"}, "[-x] Incorrect option.\n"},
      {{"-d", "out", ""}, "[] Incorrect option.\n"},
      {{"--RATE", "8000", "-d", "out"}, "[--RATE] Incorrect option.\n"},
      {{"-d", "out", "*.wav"}, "[*.wav] Incorrect option.\n"},
      {{"-d", "out", "-s", "missing"}, "missing\nNo such directory.\n"},
      {{"-d", "out", "-s", "file.wav"}, "file.wav\nNo such directory.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const ProgramOutcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, kRejectedStatus);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(tree.exists("work/out"));
  }
}

TEST_F(ProgramCommandLine, NumbersAreTakenAsReadAndAnnounced) {
  const struct {
    std::vector<std::string> args;
    const char* announced;
  } cases[] = {
      {{"-d", "out"}, "To <22050Hz 8bits Stereo>"},
      {{"-r", "44100", "-b", "16", "-c", "1", "-d", "out"}, "To <44100Hz 16bits Monaural>"},
      {{"--rate", "22050Hz", "--bits", " +24", "--channel", "6", "-d", "out"},
       "To <22050Hz 24bits Unknown>"},
      {{"-r", "-5", "-d", "out"}, "To <4294967291Hz 8bits Stereo>"},
      {{"-r", "4294967297", "-b", "x", "-d", "out"}, "To <1Hz 0bits Stereo>"},
      {{"-r", "1", "-r", "2", "-d", "out"}, "To <2Hz 8bits Stereo>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const ProgramOutcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, lines({c.announced, "[.]", "0 files processed."}));
  }
}

TEST_F(ProgramCommandLine, AValueThatLooksLikeAnOptionIsAValue) {
  tree.makeDir("work/sub");
  const ProgramOutcome outcome = run({"-d", "-l"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[.]", "0 files processed."}));
  EXPECT_TRUE(fs::is_directory(tree.at("work/-l")));
  EXPECT_FALSE(tree.exists("work/-l/sub"));  // layering stayed off
}

TEST_F(ProgramWalk, HeaderLinesShowThePathsAndTheDepth) {
  for (const char* dir : {"in/a/b/c", "in/x.wav", "in/.dot"})
    tree.makeDir(std::string("work/") + dir);
  tree.write("work/in/notes.txt", "not matched");
  const struct {
    const char* workDir;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"work",
       {"-s", "in", "-d", "out", "-l"},
       lines({"To <22050Hz 8bits Stereo>", "[in]", "  [in/.dot]", "  [in/a]", "    [in/a/b]",
              "      [in/a/b/c]", "  [in/x.wav]", "0 files processed."})},
      {"work",
       {"-s", native("./in/"), "-d", "out2", "-l"},
       lines({"To <22050Hz 8bits Stereo>", "[./in/]", "  [in/.dot]", "  [in/a]", "    [in/a/b]",
              "      [in/a/b/c]", "  [in/x.wav]", "0 files processed."})},
      {"work/in/a",
       {"-d", "../../o3", "-l"},
       lines({"To <22050Hz 8bits Stereo>", "[.]", "  [b]", "    [b/c]", "0 files processed."})},
      {"work",
       {"-s", "in", "-d", "o4"},
       lines({"To <22050Hz 8bits Stereo>", "[in]", "0 files processed."})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const ProgramOutcome outcome = run(c.args, c.workDir);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, c.out);
  }
  EXPECT_EQ(tree.listTree("work/out"),
            (std::vector<std::string>{".dot", "a", "a/b", "a/b/c", "x.wav"}));
  EXPECT_EQ(tree.listTree("work/o3"), (std::vector<std::string>{"b", "b/c"}));
  // Without -l only the top destination is made, even with nothing to put in it.
  EXPECT_TRUE(fs::is_directory(tree.at("work/o4")));
  EXPECT_TRUE(tree.listTree("work/o4").empty());
}

TEST_F(ProgramWalk, ADestinationThatCannotBeMadeCostsItsSubtree) {
  tree.write("work/blocker", "x");
  for (const char* dir : {"in/sub1", "in/sub2/deep", "in/sub3"})
    tree.makeDir(std::string("work/") + dir);
  tree.write("work/in/sub2/c.wav", canonicalWave(22050, 8, 2, kSamples8Mono));
  tree.write("work/out/sub2", "in the way");

  ProgramOutcome outcome = run({"-s", "in", "-d", "blocker", "-l"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[in]", "<blocker> Failed to create.",
                                "0 files processed."}));
  EXPECT_EQ(tree.readText("work/blocker"), "x");

  outcome = run({"-s", "in", "-d", "out", "-l"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 8bits Stereo>", "[in]", "  [in/sub1]", "  [in/sub2]",
                   "  <out/sub2> Failed to create.", "  [in/sub3]", "0 files processed."}));
  EXPECT_EQ(tree.readText("work/out/sub2"), "in the way");
}

TEST_F(ProgramWalk, LinksBackUpTheDescentAreNotFollowed) {
  tree.makeDir("work/in/sub");
  if (!makeDirectoryLink(".", tree.at("work/in/loop")) ||
      !makeDirectoryLink("..", tree.at("work/in/sub/up")) ||
      !makeDirectoryLink(".", tree.at("work/in/sub/self")) ||
      !makeDirectoryLink("sub", tree.at("work/in/alias")))
    GTEST_SKIP() << "directory links cannot be made here";

  const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l"});
  EXPECT_EQ(outcome.status, 0);
  // A link to a sibling is walked like any subdirectory; links to the
  // directory itself or above it are passed over without a line.
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[in]", "  [in/alias]", "  [in/sub]",
                                "0 files processed."}));
  EXPECT_EQ(tree.listTree("work/out"), (std::vector<std::string>{"alias", "sub"}));
}

TEST_F(ProgramWalk, ALinkIntoTheDestinationIsNotFollowed) {
  tree.makeDir("work/in/sub");
  ASSERT_EQ(run({"-s", "in", "-d", "in/out", "-l"}).status, 0);
  if (!makeDirectoryLink("out/sub", tree.at("work/in/peek")))
    GTEST_SKIP() << "directory links cannot be made here";

  const ProgramOutcome outcome = run({"-s", "in", "-d", "in/out", "-l"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 8bits Stereo>", "[in]", "  [in/sub]", "0 files processed."}));
  EXPECT_EQ(tree.listTree("work/in/out"), (std::vector<std::string>{"sub"}));
}

#ifndef _WIN32
TEST_F(ProgramWalk, AFifoIsReportedNotRead) {
  tree.makeDir("work/in");
  ASSERT_EQ(mkfifo(tree.at("work/in/pipe.wav").string().c_str(), 0600), 0);
  const ProgramOutcome outcome = run({"-s", "in", "-d", "out"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[in]",
                                "pipe.wav Error [File open error]", "1 files processed."}));
  EXPECT_TRUE(tree.listTree("work/out").empty());
}
#endif

TEST_F(ProgramWithWavFiles, LayeredWalkReportsEveryFile) {
  const Bytes a = canonicalWave(22050, 16, 2, kSamples16Stereo);
  tree.write("work/in/a.wav", a);
  tree.write("work/in/b.wav", "this is no RIFF file at all");
  tree.write("work/in/sub/c.wav", canonicalWave(22050, 8, 1, kSamples8Mono));

  const ProgramOutcome outcome =
      run({"-r", "22050", "-b", "16", "-c", "2", "-s", "in", "-d", "out", "-l"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 16bits Stereo>", "[in]", "a.wav <22050Hz 16bits Stereo> Okay",
                   "b.wav Error [Not RIFF format]", "  [in/sub]",
                   "  c.wav <22050Hz 8bits Monaural> Okay", "3 files processed."}));
  EXPECT_EQ(tree.listTree("work/out"), (std::vector<std::string>{"a.wav", "sub", "sub/c.wav"}));
  EXPECT_EQ(tree.read("work/out/a.wav"), a);
  // The converted file carries the target format in its canonical header.
  const std::string c = tree.readText("work/out/sub/c.wav");
  const Bytes header = canonicalWave(22050, 16, 2, {});
  ASSERT_GE(c.size(), 44u);
  EXPECT_EQ(c.substr(0, 4), "RIFF");
  EXPECT_EQ(c.substr(20, 16), std::string(header.begin() + 20, header.begin() + 36));
}

TEST_F(ProgramWithWavFiles, WithoutLayeredSubdirectoriesAreLeftAlone) {
  const Bytes a = canonicalWave(22050, 8, 2, kSamples8Mono);
  tree.write("work/in/a.wav", a);
  tree.write("work/in/sub/c.wav", a);
  const ProgramOutcome outcome = run({"-s", "in", "-d", "out"});
  EXPECT_EQ(outcome.out, lines({"To <22050Hz 8bits Stereo>", "[in]",
                                "a.wav <22050Hz 8bits Stereo> Okay", "1 files processed."}));
  EXPECT_EQ(tree.listTree("work/out"), std::vector<std::string>{"a.wav"});
}

TEST_F(ProgramWithWavFiles, PatternTakesWholeNamesInAnyLetterCase) {
  const Bytes wave = canonicalWave(22050, 8, 2, kSamples8Mono);
  for (const char* name :
       {"A.WAV", "b.wav", "ab.wav", "c.wave", "d.txt", "x.wav/e.wav", ".f/g.Wav"})
    tree.write(std::string("work/in/") + name, wave);

  const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l", "-p", "?.wav"});
  EXPECT_EQ(outcome.status, 0);
  // Hidden directories are walked; a directory whose name matches is no file.
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 8bits Stereo>", "[in]", "A.WAV <22050Hz 8bits Stereo> Okay",
                   "b.wav <22050Hz 8bits Stereo> Okay", "  [in/.f]",
                   "  g.Wav <22050Hz 8bits Stereo> Okay", "  [in/x.wav]",
                   "  e.wav <22050Hz 8bits Stereo> Okay", "4 files processed."}));
  EXPECT_EQ(tree.listTree("work/out"),
            (std::vector<std::string>{".f", ".f/g.Wav", "A.WAV", "b.wav", "x.wav", "x.wav/e.wav"}));
}

TEST_F(ProgramWithWavFiles, HiddenFilesAreHandledLikeAnyOther) {
  const Bytes wave = canonicalWave(22050, 8, 2, kSamples8Mono);
  tree.write("work/in/.hidden.wav", wave);
  tree.write("work/in/a.wav", wave);
  const ProgramOutcome outcome = run({"-s", "in", "-d", "out"});
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 8bits Stereo>", "[in]", ".hidden.wav <22050Hz 8bits Stereo> Okay",
                   "a.wav <22050Hz 8bits Stereo> Okay", "2 files processed."}));
  EXPECT_EQ(tree.read("work/out/.hidden.wav"), wave);
}

TEST_F(ProgramWithWavFiles, ADestinationInsideTheSourceIsNotWalked) {
  const Bytes a = canonicalWave(22050, 8, 2, kSamples8Mono);
  const Bytes c = canonicalWave(22050, 8, 2, samples(60));
  const struct {
    const char* dest;
    std::vector<std::string> created;
  } cases[] = {
      {"in/out", {"out", "out/a.wav", "out/sub", "out/sub/c.wav"}},
      // Named with a trailing separator (and a space: the argument must reach
      // the program whole), it is still the same directory.
      {"in/o 2/", {"o 2", "o 2/a.wav", "o 2/sub", "o 2/sub/c.wav"}},
      // Deeper levels of the mirror lie inside the top destination too.
      {"in/sub/out", {"sub/out", "sub/out/a.wav", "sub/out/sub", "sub/out/sub/c.wav"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.dest);
    fs::remove_all(tree.at("work/in"));
    tree.write("work/in/a.wav", a);
    tree.write("work/in/sub/c.wav", c);
    const std::string expected =
        lines({"To <22050Hz 8bits Stereo>", "[in]", "a.wav <22050Hz 8bits Stereo> Okay",
               "  [in/sub]", "  c.wav <22050Hz 8bits Stereo> Okay", "2 files processed."});
    // A second run over the same tree finds its own earlier output in the
    // way and must still pass over it.
    for (int pass = 0; pass < 2; ++pass) {
      const ProgramOutcome outcome = run({"-s", "in", "-d", native(k.dest), "-l"});
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.out, expected) << "pass " << pass;
    }
    std::vector<std::string> expectedTree{"a.wav", "sub", "sub/c.wav"};
    expectedTree.insert(expectedTree.end(), k.created.begin(), k.created.end());
    std::sort(expectedTree.begin(), expectedTree.end());
    EXPECT_EQ(tree.listTree("work/in"), expectedTree);
    EXPECT_EQ(tree.read(std::string("work/") + k.dest + "/sub/c.wav"), c);
  }
}

// Names are UTF-8 on both builds: found, read, written and shown as they
// are, in arguments, in directory names and in file names.
TEST_F(ProgramWithWavFiles, NamesBeyondAsciiAreFoundWrittenAndShown) {
  const Bytes wave = canonicalWave(22050, 8, 2, kSamples8Mono);
  tree.write("work/\xE5\x85\xA5\xE5\x8A\x9B/caf\xC3\xA9.wav", wave);
  tree.write("work/\xE5\x85\xA5\xE5\x8A\x9B/\xE9\x9F\xB3/\xE9\x9F\xB3.wav", wave);
  tree.write("work/\xE5\x85\xA5\xE5\x8A\x9B/\xE9\x9F\xB3/\xF0\x9F\x8E\xB5.wav",
             "this is no RIFF file");

  const ProgramOutcome outcome =
      run({"-s", "\xE5\x85\xA5\xE5\x8A\x9B", "-d", "\xE5\x87\xBA\xE5\x8A\x9B", "-l"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 8bits Stereo>", "[\xE5\x85\xA5\xE5\x8A\x9B]",
                   "caf\xC3\xA9.wav <22050Hz 8bits Stereo> Okay",
                   "  [\xE5\x85\xA5\xE5\x8A\x9B/\xE9\x9F\xB3]",
                   "  \xE9\x9F\xB3.wav <22050Hz 8bits Stereo> Okay",
                   "  \xF0\x9F\x8E\xB5.wav Error [Not RIFF format]", "3 files processed."}));
  EXPECT_EQ(tree.listTree("work/\xE5\x87\xBA\xE5\x8A\x9B"),
            (std::vector<std::string>{"caf\xC3\xA9.wav", "\xE9\x9F\xB3",
                                      "\xE9\x9F\xB3/\xE9\x9F\xB3.wav"}));
  EXPECT_EQ(tree.read("work/\xE5\x87\xBA\xE5\x8A\x9B/caf\xC3\xA9.wav"), wave);
  EXPECT_EQ(tree.read("work/\xE5\x87\xBA\xE5\x8A\x9B/\xE9\x9F\xB3/\xE9\x9F\xB3.wav"), wave);
}

TEST_F(ProgramWithWavFiles, InPlaceRunRewritesEveryFile) {
  tree.write("work/in/a.wav", waveWithListChunk(22050, 8, 2, kSamples8Mono));
  tree.write("work/in/sub/c.wav", waveWithListChunk(22050, 8, 2, samples(60)));
  const ProgramOutcome outcome = run({"-s", "in", "-d", "./in/", "-l"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out,
            lines({"To <22050Hz 8bits Stereo>", "[in]", "a.wav <22050Hz 8bits Stereo> Okay",
                   "  [in/sub]", "  c.wav <22050Hz 8bits Stereo> Okay", "2 files processed."}));
  // Rewritten in the canonical form, and nothing else left beside them.
  EXPECT_EQ(tree.read("work/in/a.wav"), canonicalWave(22050, 8, 2, kSamples8Mono));
  EXPECT_EQ(tree.read("work/in/sub/c.wav"), canonicalWave(22050, 8, 2, samples(60)));
  EXPECT_EQ(tree.listTree("work/in"), (std::vector<std::string>{"a.wav", "sub", "sub/c.wav"}));
}

// A tree whose paths pass 300 characters, beyond the classic limit of 260
// that Windows applies to paths without the long-path prefix: every level
// is listed, made and converted, on both builds.
TEST_F(ProgramWithWavFiles, ATreeDeeperThanTheClassicPathLimitIsConverted) {
  const Bytes wave = canonicalWave(22050, 8, 2, kSamples8Mono);
  const std::string level(60, 'd');
  std::vector<std::string> expected = {"To <22050Hz 8bits Stereo>", "[in]"};
  std::string dir = "in";
  for (int depth = 1; depth <= 6; ++depth) {
    dir += "/" + level;
    tree.write("work/" + dir + "/f.wav", wave);
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    expected.push_back(indent + "[" + dir + "]");
    expected.push_back(indent + "f.wav <22050Hz 8bits Stereo> Okay");
  }
  expected.push_back("6 files processed.");
  // The scratch directory's own clean-up walks the tree with the C
  // runtime's listing, which on Windows does not reach past the classic
  // limit (a too-long path there lists another directory, and the walk
  // never ends): each tree's levels get one-letter names first.
  struct ShortenedAtTheEnd {
    const ScratchDir& tree;
    ~ShortenedAtTheEnd() {
      for (const char* top : {"work/in", "work/out"}) {
        std::filesystem::path at = tree.at(top);
        for (int depth = 1; depth <= 6; ++depth) {
          std::error_code ec;
          std::filesystem::rename(at / std::string(60, 'd'), at / "d", ec);
          at /= "d";
        }
      }
    }
  } shortened{tree};
  ASSERT_GT(tree.file("work/" + dir + "/f.wav").size(), 300u);

  const ProgramOutcome outcome = run({"-s", "in", "-d", "out", "-l"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  std::string out;
  for (const std::string& line : expected) out += native(line) + '\n';
  EXPECT_EQ(outcome.out, out);
  EXPECT_EQ(tree.read("work/out" + dir.substr(2) + "/f.wav"), wave);

  // In place, where every level is compared with the tree by identity.
  const ProgramOutcome inPlace = run({"-s", "in", "-d", "in", "-l"});
  EXPECT_EQ(inPlace.status, 0);
  EXPECT_EQ(inPlace.err, "");
  EXPECT_EQ(inPlace.out, out);
  EXPECT_EQ(tree.read("work/" + dir + "/f.wav"), wave);
}

#ifndef _WIN32
// A name may hold any byte but '/': its control characters are printed as
// "\xHH", so no name splits its line or forges the line of another file,
// and every other name prints as it is spelt. (Windows allows no control
// character in a name.)
TEST_F(ProgramWithWavFiles, ControlCharactersInNamesCannotSplitOrForgeALine) {
  const Bytes wave = canonicalWave(22050, 8, 2, kSamples8Mono);
  const std::string kOkay = " <22050Hz 8bits Stereo> Okay";
  const struct {
    std::string name;
    bool loads;
    std::string line;
  } files[] = {
      {"back\\slash.wav", true, "back\\slash.wav" + kOkay},
      {"bad.wav <44100Hz 16bits Stereo> Okay\nx.wav", false,
       "bad.wav <44100Hz 16bits Stereo> Okay\\x0Ax.wav Error [Not RIFF format]"},
      {"caf\xC3\xA9.wav", true, "caf\xC3\xA9.wav" + kOkay},
      {"cr\rhere.wav", true, "cr\\x0Dhere.wav" + kOkay},
      {"del\x7F.wav", true, "del\\x7F.wav" + kOkay},
      {"esc\x1B[2Jred.wav", true, "esc\\x1B[2Jred.wav" + kOkay},
      {"new\nline.wav", true, "new\\x0Aline.wav" + kOkay},
      {"tab\there.wav", true, "tab\\x09here.wav" + kOkay},
  };
  std::vector<std::string> expected = {"To <22050Hz 8bits Stereo>", "[in\n]"};
  for (const auto& f : files) {
    tree.write("work/in\n/" + f.name, f.loads ? wave : Bytes(64, 'x'));
    expected.push_back(f.line);
  }
  tree.write("work/in\n/sub\x01/c.wav", wave);
  tree.write("work/out\t/sub\x01", "in the way");
  tree.write("work/in\n/sub\n2/d.wav", wave);
  expected.insert(expected.end(),
                  {"  [in\\x0A/sub\\x01]", "  <out\\x09/sub\\x01> Failed to create.",
                   "  [in\\x0A/sub\\x0A2]", "  d.wav" + kOkay, "9 files processed."});
  expected[1] = "[in\\x0A]";

  ProgramOutcome outcome = run({"-s", "in\n", "-d", "out\t", "-l"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  std::string out;
  for (const std::string& line : expected) out += line + '\n';
  EXPECT_EQ(outcome.out, out);
  for (const auto& f : files) {
    if (f.loads) {
      EXPECT_EQ(tree.read("work/out\t/" + f.name), wave) << f.line;
    }
  }

  outcome = run({"-s", "no\rsuch", "-d", "out"});
  EXPECT_EQ(outcome.status, kRejectedStatus);
  EXPECT_EQ(outcome.err, "no\\x0Dsuch\nNo such directory.\n");
}
#endif
