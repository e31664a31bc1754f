/*
 * Sums byte counts kept by each file in flight with totals kept for the run, and turns them into a
 * line of text. A FileProgress registers itself on construction; on restart or destruction its
 * counts move into the run's totals. The run's lock guards that move and the reading of figures,
 * so a byte is not missed or counted twice between the two places. Each reading of the figures
 * also feeds the history from which the rate is taken.
 */
#include "walk/run_progress.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// The rate is the bytes read over about this long; it shows once the run
// has gone on for a fraction of it, before which it would be noise.
constexpr std::chrono::milliseconds kRateWindow{3000};
constexpr std::chrono::milliseconds kShortestRateSpan{500};
constexpr std::chrono::milliseconds kHistoryStep{100};

// Decimal units, one digit after the point from kB on.
std::string bytesText(double bytes) {
  static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  // Stops at the last unit, so larger values stay in TB; 1500000 is divided twice and gives "1.5
  // MB".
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

std::string progressText(const ProgressFigures& f, std::size_t columns) {
  if (f.inFlight <= 0) return {};
  const std::string done = std::to_string(f.filesDone);
  const std::string flying = std::to_string(f.inFlight);
  const bool sized = f.largestSize > 0;
  // Integer division rounds down: 999 of 1000 gives 99%. The min holds the figure at 100% if more
  // is read than announced, and the max keeps the divisor from being 0.
  const std::string percent = sized
                                  ? std::to_string(std::min(f.largestRead, f.largestToRead) * 100 /
                                                   std::max<std::uint64_t>(f.largestToRead, 1)) +
                                        "%"
                                  : std::string();
  const bool rated = f.readPerSecond >= 0;
  const std::string rate = rated ? bytesText(f.readPerSecond) + "/s" : std::string();

  std::string full =
      done + (f.filesDone == 1 ? " file done, " : " files done, ") + flying + " in flight";
  if (sized)
    full += ", largest " + percent + " of " + bytesText(static_cast<double>(f.largestSize));
  full += "; read " + bytesText(static_cast<double>(f.bytesRead));
  if (rated) full += " at " + rate;
  full += ", written " + bytesText(static_cast<double>(f.bytesWritten));

  std::string shorter = done + " done, " + flying + " in flight";
  if (sized) shorter += ", largest " + percent;
  if (rated) shorter += ", " + rate;

  std::string compact = done + " done +" + flying;
  if (sized) compact += " " + percent;
  std::string withRate = compact;
  if (rated) withRate += " " + rate;

  // Tried from longest to shortest, so the first that fits tells the most; without a rate,
  // withRate equals compact.
  for (const std::string* form : {&full, &shorter, &withRate, &compact})
    if (form->size() <= columns) return *form;
  return compact.substr(0, columns);
}

FileProgress::FileProgress(RunProgress* run) : run_(run) {
  if (run_ != nullptr) run_->started(this);
}

FileProgress::~FileProgress() {
  if (run_ != nullptr) run_->finished(this);
}

void FileProgress::sized(std::uint64_t fileBytes, std::uint64_t moreToRead) {
  if (run_ == nullptr) return;
  // What was read before this call counts too: 200 bytes read and 1000 to come give 1200, so the
  // share ends at 100%. At least 1 is stored, even for an empty file.
  toRead_.store(std::max<std::uint64_t>(read_.total() + moreToRead, 1), std::memory_order_relaxed);
  size_.store(fileBytes, std::memory_order_relaxed);
  run_->changed();
}

void FileProgress::startOver() {
  if (run_ != nullptr) run_->restarted(this);
}

RunProgress::RunProgress(Clock::time_point started) {
  // This first entry keeps the history from ever being empty, which rate relies on when it takes
  // front and back.
  history_.emplace_back(started, 0);
}

void RunProgress::started(FileProgress* file) {
  {
    const MutexLock guard(lock_);
    inFlight_.push_back(file);
  }
  // Called once the lock is released, since a callback that asks for the figures takes the same
  // lock.
  changed();
}

void RunProgress::restarted(FileProgress* file) {
  const MutexLock guard(lock_);
  readBefore_ += file->read_.takeAll();
  writtenBefore_ += file->written_.takeAll();
}

void RunProgress::finished(FileProgress* file) {
  {
    const MutexLock guard(lock_);
    // The constructor has put the file here, so find succeeds. Once erased, figures no longer
    // reaches the object, which is about to go.
    inFlight_.erase(std::find(inFlight_.begin(), inFlight_.end(), file));
    readBefore_ += file->read_.takeAll();
    writtenBefore_ += file->written_.takeAll();
    ++filesDone_;
  }
  changed();
}

ProgressFigures RunProgress::figures(Clock::time_point now) {
  const MutexLock guard(lock_);
  ProgressFigures f;
  f.filesDone = filesDone_;
  f.inFlight = static_cast<int>(inFlight_.size());
  f.bytesRead = readBefore_;
  f.bytesWritten = writtenBefore_;
  for (const FileProgress* file : inFlight_) {
    const std::uint64_t read = file->read_.total();
    const std::uint64_t size = file->size_.load(std::memory_order_relaxed);
    f.bytesRead += read;
    f.bytesWritten += file->written_.total();
    // A size of 0, not yet known, never wins; among equal sizes the file that started first stays.
    if (size > f.largestSize) {
      f.largestSize = size;
      f.largestRead = read;
      f.largestToRead = file->toRead_.load(std::memory_order_relaxed);
    }
  }
  f.readPerSecond = rate(now, f.bytesRead);
  return f;
}

double RunProgress::rate(Clock::time_point now, std::uint64_t bytesRead) {
  // A time older than the last entry is raised to it, which keeps the history in order.
  now = std::max(now, history_.back().first);
  if (now - history_.back().first >= kHistoryStep) history_.emplace_back(now, bytesRead);
  // Keeps one moment at or before the window's start, so that the rate
  // spans the whole window once the run is that long.
  while (history_.size() > 2 && history_[1].first <= now - kRateWindow) history_.pop_front();
  // With entries every 100 ms and now at 3100 ms, the entry at 0 has been dropped and the front is
  // the one at 100.
  const auto& [then, bytesThen] = history_.front();
  const double seconds = std::chrono::duration<double>(now - then).count();
  // The shortest span also rules out a division by zero, and the second test keeps the unsigned
  // difference from wrapping.
  if (now - then < kShortestRateSpan || bytesRead < bytesThen) return -1;
  return static_cast<double>(bytesRead - bytesThen) / seconds;
}
