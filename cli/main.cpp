#include <csignal>

#include "cli/run.h"

int main(int argc, char** argv) {
  // A write beyond the file-size limit (ulimit -f) would otherwise end the
  // process in the middle of a file, leaving its temporary behind and every
  // later file unreported; ignored, it is a failing write, which costs that
  // one file an "IO error".
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  return runProgram(argc, argv);
}
