// The counts behind the terminal's status line and the text made of them:
// the files done and in flight, the bytes really read and written, the
// rate over the last few seconds, the largest file's progress, the forms
// for narrow terminals, and nothing at all while no file is in flight.
#include "walk/run_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "walk/run_status.h"

namespace {

using Clock = RunProgress::Clock;
using std::chrono::milliseconds;

// A run's progress at a moment of the test's own choosing.
ProgressFigures figuresAt(RunProgress& run, Clock::time_point at) {
  return run.figures(at);
}

}  // namespace

TEST(RunProgress, CountsTheFilesAndTheBytesReallyReadAndWritten) {
  struct Case {
    int finished;                         // files that read 100 and wrote 40 bytes
    std::vector<std::uint64_t> inFlight;  // the bytes each file in flight has read
    int done;
    int flying;
    std::uint64_t read;
  };
  const Case cases[] = {
      {0, {}, 0, 0, 0},       {3, {}, 3, 0, 300},           {0, {0}, 0, 1, 0},
      {1, {999}, 1, 1, 1099}, {2, {1000, 500}, 2, 2, 1700},
  };
  for (const Case& c : cases) {
    const Clock::time_point start = Clock::now();
    RunProgress run(start);
    for (int i = 0; i < c.finished; ++i) {
      FileProgress file(&run);
      file.reads()->add(100);
      file.writes()->add(40);
    }
    std::vector<std::unique_ptr<FileProgress>> files;
    for (const std::uint64_t bytes : c.inFlight) {
      files.push_back(std::make_unique<FileProgress>(&run));
      files.back()->reads()->add(bytes);
    }
    const ProgressFigures f = figuresAt(run, start);
    EXPECT_EQ(f.filesDone, c.done);
    EXPECT_EQ(f.inFlight, c.flying);
    EXPECT_EQ(f.bytesRead, c.read);
    EXPECT_EQ(f.bytesWritten, 40u * static_cast<unsigned>(c.finished));
  }
}

TEST(RunProgress, FollowsTheLargestFileInFlightAndAFileThatStartsOver) {
  const Clock::time_point start = Clock::now();
  RunProgress run(start);
  FileProgress small(&run);
  FileProgress large(&run);
  FileProgress opening(&run);  // its size not yet known
  small.sized(1000, 1000);
  small.reads()->add(900);
  large.sized(1'500'000'000, 3'000'000'000);
  large.reads()->add(600'000'000);
  ProgressFigures f = figuresAt(run, start);
  EXPECT_EQ(f.largestSize, 1'500'000'000u);
  EXPECT_EQ(f.largestRead, 600'000'000u);
  // Read again from the start, alone after running out of memory beside
  // others: its progress starts again, the run keeps what it really read.
  large.startOver();
  large.reads()->add(1000);
  f = figuresAt(run, start);
  EXPECT_EQ(f.largestRead, 1000u);
  EXPECT_EQ(f.bytesRead, 600'000'000u + 1000u + 900u);
}

TEST(RunProgress, GivesTheRateOfTheLastFewSeconds) {
  const Clock::time_point start = Clock::now();
  RunProgress run(start);
  FileProgress file(&run);
  // Too soon to tell.
  EXPECT_LT(figuresAt(run, start + milliseconds(100)).readPerSecond, 0);
  // 100 MB a second for ten seconds, asked every half second.
  for (int tenth = 1; tenth <= 20; ++tenth) {
    file.reads()->add(50'000'000);
    (void)figuresAt(run, start + milliseconds(500 * tenth));
  }
  EXPECT_DOUBLE_EQ(figuresAt(run, start + milliseconds(10'000)).readPerSecond, 100e6);
  // Then 10 MB a second: after the window the old pace is forgotten.
  for (int tenth = 21; tenth <= 30; ++tenth) {
    file.reads()->add(5'000'000);
    (void)figuresAt(run, start + milliseconds(500 * tenth));
  }
  const double rate = figuresAt(run, start + milliseconds(15'000)).readPerSecond;
  EXPECT_NEAR(rate, 10e6, 1e6);
  // A clock asked out of order never gives a negative or endless rate.
  EXPECT_GE(figuresAt(run, start).readPerSecond, 0);
}

TEST(ProgressText, TakesTheLongestFormThatFits) {
  ProgressFigures f;
  f.filesDone = 12;
  f.inFlight = 2;
  f.bytesRead = 1'234'000'000;
  f.bytesWritten = 610'300'000;
  f.readPerSecond = 95.1e6;
  f.largestSize = 1'500'000'000;
  f.largestRead = 1'350'000'000;
  f.largestToRead = 3'000'000'000;
  const std::string full =
      "12 files done, 2 in flight, largest 45% of 1.5 GB; read 1.2 GB at 95.1 MB/s, written "
      "610.3 MB";
  const struct {
    std::size_t columns;
    std::string text;
  } cases[] = {
      {200, full},
      {full.size(), full},
      {full.size() - 1, "12 done, 2 in flight, largest 45%, 95.1 MB/s"},
      {44, "12 done, 2 in flight, largest 45%, 95.1 MB/s"},
      {43, "12 done +2 45% 95.1 MB/s"},
      {29, "12 done +2 45% 95.1 MB/s"},
      {23, "12 done +2 45%"},
      {14, "12 done +2 45%"},
      {9, "12 done +"},
  };
  for (const auto& c : cases) EXPECT_EQ(progressText(f, c.columns), c.text) << c.columns;

  // One file done, no size known yet, too soon for a rate.
  ProgressFigures early;
  early.filesDone = 1;
  early.inFlight = 1;
  early.bytesRead = 999;
  EXPECT_EQ(progressText(early, 200), "1 file done, 1 in flight; read 999 B, written 0 B");
  EXPECT_EQ(progressText(early, 20), "1 done, 1 in flight");
  EXPECT_EQ(progressText(early, 10), "1 done +1");
  // Nothing in flight: no line.
  ProgressFigures idle;
  idle.filesDone = 3;
  EXPECT_EQ(progressText(idle, 200), "");
}

TEST(StatusPace, TakesWholeMillisecondsUpToTenSecondsAndOtherwiseTheDefault) {
  using std::chrono::milliseconds;
  const struct {
    const char* text;
    milliseconds pace;
  } cases[] = {
      {nullptr, milliseconds(200)}, {"", milliseconds(200)},
      {"0", milliseconds(0)},       {"1", milliseconds(1)},
      {"50", milliseconds(50)},     {"10000", milliseconds(10000)},
      {"10001", milliseconds(200)}, {"-5", milliseconds(200)},
      {"+5", milliseconds(200)},    {" 5", milliseconds(200)},
      {"5ms", milliseconds(200)},   {"99999999999999999999", milliseconds(200)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(statusPaceFrom(c.text), c.pace) << (c.text == nullptr ? "(unset)" : c.text);
}
