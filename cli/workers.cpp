/*
 * Reads the worker count digit by digit, checking the limit after each digit so that count cannot
 * overflow.
 */
#include "cli/workers.h"

int workersFrom(const char* value, int processors) {
  if (value == nullptr || *value == '\0') return processors;
  int count = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return processors;
    count = count * 10 + (*c - '0');
    if (count > kMostWorkers) return processors;
  }
  return count == 0 ? processors : count;
}
