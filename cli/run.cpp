#include "cli/run.h"

#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/command_line.h"
#include "cli/workers.h"
#include "platform/directory_handle.h"
#include "platform/file_system.h"
#include "platform/line_output.h"
#include "platform/printable_name.h"
#include "platform/process_limits.h"
#include "platform/status_terminal.h"
#include "sound/wave_result.h"
#include "walk/convert_tree.h"
#include "walk/run_status.h"

int runProgram(int argc, const char* const* argv) {
  // Each file in flight holds a few descriptors, and the walk one per
  // folder it lists; a low soft limit would only make files wait.
  raiseOpenFileLimit();
  ConvertOptions options;
  if (!parseCommandLine(argc, argv, options)) return -1;
  // A path longer than the system takes whole is a directory too when it
  // opens one level at a time.
  DirectoryHandle source;
  if (!isDirectory(options.srcDir) && !openDirectory(options.srcDir, source)) {
    writeLine(std::cerr, printableName(options.srcDir));
    writeLine(std::cerr, "No such directory.");
    return -1;
  }
  writeLine(std::cout, "To " + describeFormat(options.target));
  WalkJob job{options.target, options.pattern, (options.flags & OPT_LAYERED) != 0};
  job.workers = workersFrom(std::getenv("PELMORA_THREADS"), usableProcessors());
  job.statusLine = statusLineAllowed();
  job.statusPace = statusPaceFrom(std::getenv("PELMORA_STATUS_PACE"));
  const int count = convertTree(job, 0, options.srcDir, options.destDir);
  writeLine(std::cout, std::to_string(count) + " files processed.");
  // A report that could not be written (a full disk, a closed stream) is a
  // log lost without notice unless the status says so.
  std::cout.flush();
  if (!std::cout) {
    writeLine(std::cerr, "Standard output could not be written.");
    return -1;
  }
  return 0;
}
