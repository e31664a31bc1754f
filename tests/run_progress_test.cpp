// The counts behind the terminal's status line and the text made of them:
// the files done, the files in flight with the bytes they have read, and
// nothing at all while no file is in flight.
#include "walk/run_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "walk/run_status.h"

namespace {

// The text without the rate, which depends on the time taken.
std::string withoutRate(const std::string& text) {
  return text.substr(0, text.rfind(", "));
}

}  // namespace

TEST(RunProgress, TellsTheFilesDoneAndTheBytesReadOfTheFilesInFlight) {
  struct Case {
    int finished;                        // files that read 100 bytes and are done
    std::vector<std::int64_t> inFlight;  // the bytes each file in flight has read
    std::string expected;
  };
  const Case cases[] = {
      {0, {}, ""},
      {3, {}, ""},
      {0, {0}, "0 files done, 1 in flight (0 B read)"},
      {1, {999}, "1 file done, 1 in flight (999 B read)"},
      {2, {1000, 500}, "2 files done, 2 in flight (1.5 kB read)"},
      {12, {1'250'000'000, 1'250'000'000}, "12 files done, 2 in flight (2.5 GB read)"},
  };
  for (const Case& c : cases) {
    RunProgress run;
    for (int i = 0; i < c.finished; ++i) FileProgress(&run).read(100);
    std::vector<std::unique_ptr<FileProgress>> files;
    for (std::int64_t bytes : c.inFlight) {
      files.push_back(std::make_unique<FileProgress>(&run));
      files.back()->read(bytes);
    }
    const std::string text = run.text();
    if (c.expected.empty()) {
      EXPECT_EQ(text, "");
      continue;
    }
    EXPECT_EQ(withoutRate(text), c.expected) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "/s") << text;
  }
}

TEST(RunProgress, AFileThatStartsOverCountsItsBytesOnce) {
  RunProgress run;
  FileProgress file(&run);
  file.read(2000);
  file.read(2000);  // read again, alone, after running out of memory
  EXPECT_EQ(withoutRate(run.text()), "0 files done, 1 in flight (2.0 kB read)");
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
