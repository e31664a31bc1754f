#include "cli/workers.h"

int workersFrom(const char* value, int hardwareThreads) {
  if (value == nullptr || *value == '\0') return hardwareThreads;
  int count = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return hardwareThreads;
    count = count * 10 + (*c - '0');
    if (count > kMostWorkers) return hardwareThreads;
  }
  return count == 0 ? hardwareThreads : count;
}
