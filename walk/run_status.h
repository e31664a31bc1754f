// The status line of a run on a terminal: the run's progress counts, fed by
// the files' roads, shown by a status line that the ordered report takes off
// the screen while its lines go out.
#pragma once

#include "platform/status_line.h"
#include "walk/convert_file.h"
#include "walk/ordered_report.h"
#include "walk/run_progress.h"

struct RunStatus {
  RunProgress progress;
  StatusLine line;

  // Hooks the counts into the files' roads and the line into the report,
  // and starts the line. Call stop before either goes.
  void show(FileRun& run, OrderedReport& report);
  // Erases the line for good; the report's last lines come after it.
  void stop() { line.stop(); }
};
