#include "walk/run_status.h"

#include <chrono>
#include <cstddef>

namespace {

// By default a run that is over within about a second shows no status
// line; a longer one sees it refreshed five times a second.
constexpr std::chrono::milliseconds kDefaultPace{200};
constexpr std::chrono::milliseconds kSlowestPace{10000};
constexpr int kPacesBeforeShowing = 5;

}  // namespace

std::chrono::milliseconds statusPaceFrom(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultPace;
  long long milliseconds = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return kDefaultPace;
    milliseconds = milliseconds * 10 + (*c - '0');
    if (milliseconds > kSlowestPace.count()) return kDefaultPace;
  }
  return std::chrono::milliseconds(milliseconds);
}

void RunStatus::show(FileRun& run, OrderedReport& report, std::chrono::milliseconds pace) {
  run.progress = &progress;
  report.pauseWhileWriting(&line);
  if (pace.count() == 0) progress.onFileChange([this] { line.refresh(); });
  line.start([this](std::size_t columns) { return progress.text(columns); },
             kPacesBeforeShowing * pace, pace);
}
