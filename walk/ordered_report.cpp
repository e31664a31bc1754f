#include "walk/ordered_report.h"

#include <utility>

#include "platform/line_output.h"

std::uint64_t OrderedReport::reserve(std::ostream& stream) {
  const std::lock_guard<std::mutex> guard(lock);
  waiting.push_back({&stream, {}, false});
  return nextPlace++;
}

void OrderedReport::complete(std::uint64_t place, std::string text) {
  {
    const std::lock_guard<std::mutex> guard(lock);
    Line& line = waiting[static_cast<std::size_t>(place - firstPlace)];
    line.text = std::move(text);
    line.complete = true;
    // Written under the lock, so lines reach the streams one whole line at
    // a time and in their order.
    const StatusLine::Pause pause(waiting.front().complete ? status : nullptr);
    while (!waiting.empty() && waiting.front().complete) {
      writeLine(*waiting.front().stream, waiting.front().text);
      waiting.pop_front();
      ++firstPlace;
    }
  }
  written.notify_all();
}

void OrderedReport::add(std::ostream& stream, std::string text) {
  complete(reserve(stream), std::move(text));
}

void OrderedReport::waitUntilAtMost(std::size_t count) {
  std::unique_lock<std::mutex> guard(lock);
  written.wait(guard, [&] { return waiting.size() <= count; });
}
