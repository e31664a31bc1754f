#include <csignal>

#include "cli/run.h"
#include "platform/process_limits.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  // A write beyond the file-size limit (ulimit -f) would otherwise end the
  // process in the middle of a file, leaving its temporary behind and every
  // later file unreported; ignored, it is a failing write, which costs that
  // one file an "IO error".
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  // A reader that goes away (pelmora ... | head) makes the report's writes
  // fail, as a full disk does: every file is still converted and the status
  // says the report was lost.
  std::signal(SIGPIPE, SIG_IGN);
  // Before the signal thread, the first of this process's threads.
  prepareDescriptorTable();
  stopOnSignals();
  const int status = runProgram(argc, argv);
  endStopOnSignals();
  return status;
}
