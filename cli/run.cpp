#include "cli/run.h"

int runProgram(int, const char* const*) {
  return -1;
}
