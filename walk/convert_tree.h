// The batch walk: converts every matching file of one source directory into
// the mirrored destination directory, one progress line per file, and with
// OPT_LAYERED descends into the subdirectories.
#pragma once

#include <string>

#include "cli/convert_options.h"

// Returns the number of files handled here and, when layered, below.
[[nodiscard]] int convertTree(const ConvertOptions& options, int depth, const std::string& srcDir,
                              const std::string& destDir);
