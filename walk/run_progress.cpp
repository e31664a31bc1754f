/*
 * Turns the run's counters into one line of text, scaling byte counts to a readable unit.
 */
#include "walk/run_progress.h"

#include <cstdio>

namespace {

// Decimal units, one digit after the point from kB on.
std::string bytesText(double bytes) {
  static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  // 1500000 is divided twice and reads "1.5 MB"; the bound on unit keeps larger values in TB.
  while (bytes >= 1000 && unit + 1 < std::size(kUnits)) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0)
    std::snprintf(text, sizeof text, "%.0f %s", bytes, kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  return text;
}

}  // namespace

// Each counter is loaded on its own without a lock, so the numbers may belong to slightly
// different moments.
std::string RunProgress::text() const {
  const int inFlight = inFlight_.load();
  if (inFlight <= 0) return {};
  const std::int64_t done = filesDone_.load();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  std::string text = std::to_string(done) + (done == 1 ? " file done, " : " files done, ") +
                     std::to_string(inFlight) + " in flight (" +
                     bytesText(static_cast<double>(bytesInFlight_.load())) + " read)";
  // No rate until the clock has moved, which avoids dividing by zero.
  if (seconds > 0)
    text += ", " + bytesText(static_cast<double>(bytesRead_.load()) / seconds) + "/s";
  return text;
}
