// The batch walk: converts every matching file of one source directory into
// the mirrored destination directory, one progress line per file, and when
// the job says so descends into the subdirectories.
#pragma once

#include <string>

#include "sound/sound_format.h"

// What the walk needs to know of a run, and nothing of how it was asked for.
struct WalkJob {
  SoundFormat target{};
  std::string pattern;   // matched against each whole file name
  bool descend = false;  // walk subdirectories too
};

// Returns the number of files handled here and, when descending, below.
[[nodiscard]] int convertTree(const WalkJob& job, int depth, const std::string& srcDir,
                              const std::string& destDir);
