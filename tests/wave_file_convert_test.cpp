// A file converted in pieces from its source file into its destination
// (sound/wave_file_convert.h) against the whole-file road of the tests'
// oracle (load, convert in one pass, save): the same bytes for every kind
// of conversion and any number of threads, the same result for every
// malformed file, and a failure on the way that leaves no temporary and
// the destination as it was.
#include "sound/wave_file_convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/work_pool.h"
#include "tests/noise.h"
#include "tests/oracle/wave_oracle.h"
#include "tests/pool_pieces.h"
#include "tests/scratch_dir.h"
#include "tests/wave_bytes.h"
#include "tests/wave_cases.h"

#if defined(__linux__)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace wave_test;

namespace {

// The file's conversion the whole-file way, as bytes.
Bytes wholeFileRoad(const ScratchDir& dir, const std::string& from, const SoundFormat& target,
                    WaveResult& result) {
  WaveData wave;
  result = wave.load(dir.file(from));
  if (result == WR_OKAY) result = wave.convert(target);
  if (result == WR_OKAY) result = wave.save(dir.file("whole.wav"));
  return result == WR_OKAY ? dir.read("whole.wav") : Bytes{};
}

WaveResult inPieces(const ScratchDir& dir, const std::string& from, const SoundFormat& target,
                    const std::string& to, const PieceRunner& pieces,
                    const PieceMemoryGate& gate = {}, const FileConversionLimits& limits = {}) {
  DirectoryHandle handle;
  if (!openDirectory(dir.file(""), handle)) return WR_FILE_OPEN_ERROR;
  WaveSource source;
  const WaveResult opened = openWaveSource(handle, from, source);
  if (opened != WR_OKAY) return opened;
  return convertWaveFile(source, target, handle, to, SaveOptions{}, pieces, gate, limits);
}

TEST(WaveFileConvert, GivesTheBytesOfTheWholeFileRoadOnAnyNumberOfThreads) {
  struct Case {
    SoundFormat from, to;
    std::uint32_t seconds;
  };
  const Case cases[] = {
      {{44100, 16, 2}, {44100, 16, 2}, 3},   // copied
      {{22050, 8, 1}, {22050, 24, 2}, 3},    // exact
      {{96000, 24, 2}, {44100, 16, 2}, 4},   // resampled and dithered
      {{96000, 24, 2}, {44100, 16, 2}, 16},  // too long to be read whole: read piece by piece
      {{48000, 16, 2}, {48000, 24, 2}, 48},  // the same, exact
      {{8000, 16, 1}, {48000, 8, 2}, 9},     // upsampled, past the fingerprint's first chunk
      {{8000, 32, 4}, {2048000, 32, 4}, 1},  // the largest ratio: pieces cut by their bytes
      {{48000, 32, 2}, {22050, 16, 1}, 3},   // mixed down
      {{44100, 16, 2}, {22050, 8, 2}, 0},    // a few frames: the samples come with the header
      {{44100, 16, 1}, {1000, 16, 1}, 0},    // no output at all: the header alone
  };
  WorkPool pool;
  pool.start(4);
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(describeFormat(c.from) + " to " + describeFormat(c.to));
    const std::uint32_t frames = c.from.samplingRate * c.seconds + 11;
    dir.write("in.wav", canonicalWave(c.from.samplingRate, c.from.bits, c.from.channels,
                                      noiseBytes(frames * c.from.bits / 8 * c.from.channels, 5)));
    WaveResult expected = WR_OKAY;
    const Bytes whole = wholeFileRoad(dir, "in.wav", c.to, expected);
    ASSERT_EQ(expected, WR_OKAY);
    for (const PieceRunner& pieces : {PieceRunner{}, piecesOn(pool)}) {
      SCOPED_TRACE(pieces.width);
      ASSERT_EQ(inPieces(dir, "in.wav", c.to, "out.wav", pieces), WR_OKAY);
      EXPECT_EQ(dir.read("out.wav"), whole);
    }
    // In place: the source replaced by its own conversion.
    ASSERT_EQ(inPieces(dir, "in.wav", c.to, "in.wav", piecesOn(pool)), WR_OKAY);
    EXPECT_EQ(dir.read("in.wav"), whole);
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.wav", "out.wav", "whole.wav"}));
}

TEST(WaveFileConvert, EveryFileGivesTheResultOfTheWholeFileRoad) {
  std::vector<WaveCase> cases = waveCases();
  ScratchDir dir;
  for (const WaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("case.wav", c.bytes);
    for (const SoundFormat& target :
         {SoundFormat{22050, 16, 2}, SoundFormat{22050, 12, 2}, SoundFormat{8000, 8, 1}}) {
      WaveResult expected = WR_OKAY;
      const Bytes whole = wholeFileRoad(dir, "case.wav", target, expected);
      EXPECT_EQ(inPieces(dir, "case.wav", target, "out.wav", PieceRunner{}), expected);
      if (expected == WR_OKAY) {
        EXPECT_EQ(dir.read("out.wav"), whole);
      }
      std::filesystem::remove(dir.at("out.wav"));
      std::filesystem::remove(dir.at("whole.wav"));
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"case.wav"});
  }
}

TEST(WaveFileConvert, RefusedBuffersAreOutOfMemoryBeforeAnyFileIsMade) {
  ScratchDir dir;
  const std::size_t samplesBytes = 44100 * 4 * 60;
  dir.write("in.wav", canonicalWave(44100, 16, 2, noiseBytes(samplesBytes, 1)));
  std::uint64_t asked = 0;
  const auto refuse = [&](std::uint64_t bytes) {
    asked = bytes;
    return false;
  };
  EXPECT_EQ(inPieces(dir, "in.wav", {22050, 16, 2}, "out.wav", PieceRunner{}, refuse),
            WR_OUT_OF_MEMORY);
  // A few piece buffers, not the file.
  EXPECT_GT(asked, 0u);
  EXPECT_LT(asked, samplesBytes / 2);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.wav"});
}

// Files spread over 2, 3 and 8 workers, on every path (copy, exact,
// resampled up and down, mixed): the bytes of one pass, whatever the
// number of workers. None is held whole, so each takes the road of a long
// file: read piece by piece on every worker.
TEST(WaveConvertOnWorkers, GivesTheBytesOfOnePassForAnyNumberOfWorkers) {
  const struct {
    SoundFormat from;
    SoundFormat to;
  } cases[] = {
      {{96000, 24, 2}, {44100, 16, 2}}, {{44100, 16, 2}, {48000, 16, 2}},
      {{22050, 8, 1}, {44100, 16, 2}},  {{48000, 16, 6}, {44100, 16, 2}},
      {{44100, 16, 2}, {22050, 8, 2}},  {{48000, 16, 2}, {48000, 24, 2}},
      {{48000, 16, 2}, {48000, 16, 2}}, {{8000, 16, 1}, {96000, 32, 1}},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(describeFormat(c.from) + " to " + describeFormat(c.to));
    // Eight seconds: several pieces of at least 2^16 frames each side.
    const std::uint32_t frames = c.from.samplingRate * 8 + 123;
    dir.write("in.wav", canonicalWave(c.from.samplingRate, c.from.bits, c.from.channels,
                                      noiseBytes(frames * c.from.bits / 8 * c.from.channels, 7)));
    WaveResult expected = WR_OKAY;
    const Bytes once = wholeFileRoad(dir, "in.wav", c.to, expected);
    ASSERT_EQ(expected, WR_OKAY);
    for (const int count : {2, 3, 8}) {
      SCOPED_TRACE(count);
      WorkPool workers;
      workers.start(count);
      FileConversionLimits limits;
      limits.heldBytes = 0;
      ASSERT_EQ(inPieces(dir, "in.wav", c.to, "out.wav", piecesOn(workers), {}, limits), WR_OKAY);
      EXPECT_EQ(dir.read("out.wav"), once);
    }
  }
}

TEST(WaveConvertOnWorkers, ARefusedPairIsRefusedAsInOnePass) {
  WorkPool workers;
  workers.start(4);
  ScratchDir dir;
  dir.write("in.wav", canonicalWave(44100, 16, 2, noiseBytes(44100 * 4 * 4, 1)));
  EXPECT_EQ(inPieces(dir, "in.wav", {44100, 12, 2}, "out.wav", piecesOn(workers)),
            WR_ACM_OPEN_ERROR);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.wav"});
}

// A source cut short after its header was read: the reads that fail give
// WR_IO_ERROR, not the converter's refusal of the pieces whose source they
// were to bring (strongerFailure), whether the samples are read whole, or
// piece by piece on one thread or several; the fingerprint (a dithered
// target) meets the shortfall first, the pieces otherwise.
TEST(WaveFileConvert, ASourceCutShortIsAnIoErrorNotARefusedPiece) {
  WorkPool pool;
  pool.start(4);
  ScratchDir dir;
  const Bytes image = canonicalWave(44100, 16, 2, noiseBytes(44100 * 4 * 6, 9));
  for (const SoundFormat& target : {SoundFormat{22050, 8, 2}, SoundFormat{48000, 24, 2}}) {
    for (const std::uint64_t heldBytes : {std::uint64_t{8} << 20, std::uint64_t{0}}) {
      for (const PieceRunner& pieces : {PieceRunner{}, piecesOn(pool)}) {
        SCOPED_TRACE(describeFormat(target) + " held up to " + std::to_string(heldBytes) + " on " +
                     std::to_string(pieces.width));
        dir.write("in.wav", image);
        DirectoryHandle handle;
        ASSERT_TRUE(openDirectory(dir.file(""), handle));
        WaveSource source;
        ASSERT_EQ(openWaveSource(handle, "in.wav", source), WR_OKAY);
        std::error_code error;
        std::filesystem::resize_file(dir.at("in.wav"), image.size() / 2, error);
        if (error) GTEST_SKIP() << "cannot cut an open file here: " << error.message();
        FileConversionLimits limits;
        limits.heldBytes = heldBytes;
        EXPECT_EQ(
            convertWaveFile(source, target, handle, "out.wav", SaveOptions{}, pieces, {}, limits),
            WR_IO_ERROR);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.wav"});
      }
    }
  }
}

#if defined(__linux__)
// A real failing write halfway through the file, not a seam: in a child
// whose file size limit is below the output's size, a piece's write fails
// with EFBIG, with one thread and with several.
TEST(WaveFileConvert, AWriteFailingMidFileLeavesNoTemporaryAndTheDestinationAsItWas) {
  ScratchDir dir;
  const Bytes old = canonicalWave(11025, 8, 1, samples(30));
  dir.write("in.wav", canonicalWave(44100, 16, 2, noiseBytes(44100 * 4 * 10, 3)));
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    dir.write("out.wav", old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = 44100 * 4 * 3;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
      WorkPool pool;
      pool.start(workers);
      ::_exit(static_cast<int>(inPieces(dir, "in.wav", {48000, 16, 2}, "out.wav", piecesOn(pool))));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), WR_IO_ERROR);
    EXPECT_EQ(dir.read("out.wav"), old);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.wav", "out.wav"}));
  }
}
#endif

}  // namespace
