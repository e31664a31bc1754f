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
#include <ostream>
#include <string>

#include "platform/status_line.h"
#include "platform/thread_annotations.h"

class OrderedReport {
 public:
  // The place of a line that is still to come, on stream.
  [[nodiscard]] std::uint64_t reserve(std::ostream& stream) EXCLUDES(lock_);
  // Fills the line of a reserved place (without its newline) and writes out
  // every line that is then ready.
  void complete(std::uint64_t place, std::string text) EXCLUDES(lock_);
  // A line complete as it is given: reserve and complete in one.
  void add(std::ostream& stream, std::string text) EXCLUDES(lock_);
  // Waits until at most count lines are reserved and not yet written.
  void waitUntilAtMost(std::size_t count) EXCLUDES(lock_);
  // The terminal's status line, taken off the screen while lines go out;
  // null for none. It must outlive the report's last line.
  void pauseWhileWriting(StatusLine* status) EXCLUDES(lock_);

 private:
  struct Line {
    std::ostream* stream = nullptr;
    std::string text;
    bool complete = false;
  };

  // Held while lines are written, so they reach the streams whole and in
  // their order; the status line's own lock is taken inside it.
  Mutex lock_;
  std::condition_variable written_;
  std::deque<Line> waiting_ GUARDED_BY(lock_);      // from the first line not yet written on
  std::uint64_t firstPlace_ GUARDED_BY(lock_) = 0;  // the place of waiting_.front()
  std::uint64_t nextPlace_ GUARDED_BY(lock_) = 0;
  StatusLine* status_ GUARDED_BY(lock_) = nullptr;
};
