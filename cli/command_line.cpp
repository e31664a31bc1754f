#include "cli/command_line.h"

bool parseCommandLine(int, const char* const*, ConvertOptions& options) {
  options = ConvertOptions{};
  return false;
}
void printUsage() {}
