/*
 * Holds the lines not yet written in a queue whose index is a line's place minus that of the front
 * line. Completing a line fills its slot, and only a complete front lets lines out.
 */
#include "walk/ordered_report.h"

#include <utility>

#include "platform/line_output.h"

std::uint64_t OrderedReport::reserve(std::ostream& stream) {
  const MutexLock guard(lock_);
  waiting_.push_back({&stream, {}, false});
  return nextPlace_++;
}

void OrderedReport::complete(std::uint64_t place, std::string text) {
  {
    const MutexLock guard(lock_);
    // With firstPlace_ at 5, place 7 is waiting_[2]. Each place may be completed only once, as its
    // line may then have left the queue.
    Line& line = waiting_[static_cast<std::size_t>(place - firstPlace_)];
    line.text = std::move(text);
    line.complete = true;
    // Written under the lock, so lines reach the streams one whole line at
    // a time and in their order.
    const StatusLine::Pause pause(waiting_.front().complete ? status_ : nullptr);
    // If 6 and 7 are complete, completing 5 writes all three.
    while (!waiting_.empty() && waiting_.front().complete) {
      writeLine(*waiting_.front().stream, waiting_.front().text);
      waiting_.pop_front();
      ++firstPlace_;
    }
  }
  written_.notify_all();
}

void OrderedReport::add(std::ostream& stream, std::string text) {
  complete(reserve(stream), std::move(text));
}

void OrderedReport::waitUntilAtMost(std::size_t count) {
  MutexLock guard(lock_);
  while (waiting_.size() > count) guard.wait(written_);
}

void OrderedReport::pauseWhileWriting(StatusLine* status) {
  const MutexLock guard(lock_);
  status_ = status;
}
