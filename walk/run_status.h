// The status line of a run on a terminal: the run's progress counts, fed by
// the files' roads, shown by a status line that the ordered report takes off
// the screen while its lines go out.
#pragma once

#include <chrono>

#include "platform/status_line.h"
#include "walk/convert_file.h"
#include "walk/ordered_report.h"
#include "walk/run_progress.h"

// The time between two drawings of the line: PELMORA_STATUS_PACE's text
// (value, nullptr when it is not set) in whole milliseconds, from 0 to
// 10000; anything else gives 200. The line first shows after five of them,
// so a run that is over by then shows none. 0 shows it at once and draws it
// again each time a file starts or finishes, on that file's thread, and at
// no other moment: then what the line shows follows the run's own steps and
// not the clock, which is how the tests see it whatever the machine's speed.
[[nodiscard]] std::chrono::milliseconds statusPaceFrom(const char* value);

struct RunStatus {
  RunProgress progress;
  StatusLine line;

  // Hooks the counts into the files' roads and the line into the report,
  // and starts the line. Call stop before either goes.
  void show(FileRun& run, OrderedReport& report, std::chrono::milliseconds pace);
  // Erases the line for good; the report's last lines come after it.
  void stop() { line.stop(); }
};
