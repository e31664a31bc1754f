// The progress report of a walk whose files finish out of order. The walk
// gives every line its place as it comes to it (a directory's header, a
// file, a message), in the order a one-at-a-time run would write them; a
// line goes out, written whole and flushed, as soon as it and every line
// before it are complete. So the report reads the same, line for line,
// whatever the number of workers, and shows each finished file as early as
// that order allows.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>

#include "platform/status_line.h"

struct OrderedReport {
  struct Line {
    std::ostream* stream = nullptr;
    std::string text;
    bool complete = false;
  };

  std::mutex lock;
  std::condition_variable written;
  std::deque<Line> waiting;      // from the first line not yet written on
  std::uint64_t firstPlace = 0;  // the place of waiting.front()
  std::uint64_t nextPlace = 0;
  // The terminal's status line, taken off the screen while lines go out.
  StatusLine* status = nullptr;

  // The place of a line that is still to come, on stream.
  [[nodiscard]] std::uint64_t reserve(std::ostream& stream);
  // Fills the line of a reserved place (without its newline) and writes out
  // every line that is then ready.
  void complete(std::uint64_t place, std::string text);
  // A line complete as it is given: reserve and complete in one.
  void add(std::ostream& stream, std::string text);
  // Waits until at most count lines are reserved and not yet written.
  void waitUntilAtMost(std::size_t count);
};
