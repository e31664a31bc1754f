#include "walk/run_status.h"

#include <chrono>

namespace {

// A run that is over within about a second shows no status line; a longer
// one sees it refreshed five times a second.
constexpr std::chrono::milliseconds kDelay{1000};
constexpr std::chrono::milliseconds kPeriod{200};

}  // namespace

void RunStatus::show(FileRun& run, OrderedReport& report) {
  run.progress = &progress;
  report.pauseWhileWriting(&line);
  line.start([this] { return progress.text(); }, kDelay, kPeriod);
}
