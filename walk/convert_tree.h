// The batch walk: converts every matching file of one source directory into
// the mirrored destination directory, one progress line per file, and when
// the job says so descends into the subdirectories.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "sound/sound_format.h"

// What the walk needs to know of a run, and nothing of how it was asked for.
struct WalkJob {
  SoundFormat target{};
  std::string pattern;   // matched against each whole file name
  bool descend = false;  // walk subdirectories too
  // Files converted at once; 1 handles them one after another on the
  // calling thread. The report reads the same for every count.
  int workers = 1;
  // Bytes the piece buffers of the files in flight may hold together;
  // 0 for half of what the process may use, or of the ceiling a control
  // group's memory limit leaves (see platform/memory_budget.h). A file that
  // needs more than this alone still runs, alone, unless it needs more
  // than such a limit leaves: then it is "Out of memory" at once.
  std::int64_t memoryBudget = 0;
  // Show a status line on standard error while files are in flight (where
  // statusLineAllowed says so; see platform/status_terminal.h).
  bool statusLine = false;
  // The time between its drawings, 0 for each time a file starts or
  // finishes (see walk/run_status.h).
  std::chrono::milliseconds statusPace{200};
};

// Returns the number of files handled here and, when descending, below.
[[nodiscard]] int convertTree(const WalkJob& job, int depth, const std::string& srcDir,
                              const std::string& destDir);
