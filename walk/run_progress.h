// How far a run has come, for the status line a person watching it on a
// terminal sees: the files done and in flight, the bytes the files have
// really read and written so far (counted where the reads and writes are
// made, platform/byte_count.h), the rate of reading over the last few
// seconds, and how far the largest file in flight has read its source, so
// that a single long file shows progress. The files' roads count into it
// from any worker; the status line reads it at any moment.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_count.h"
#include "platform/thread_annotations.h"

// What the line shows, at one moment.
struct ProgressFigures {
  std::int64_t filesDone = 0;
  int inFlight = 0;
  std::uint64_t bytesRead = 0;
  std::uint64_t bytesWritten = 0;
  double readPerSecond = -1;  // over the last few seconds; negative before it can be told
  // The largest file in flight whose size is known: its size, the bytes of
  // it read, and the bytes its road reads in all; 0 for none.
  std::uint64_t largestSize = 0;
  std::uint64_t largestRead = 0;
  std::uint64_t largestToRead = 0;
};

// The line's text for these figures in at most columns characters: the
// longest of its forms that fits, from
//   12 files done, 2 in flight, largest 45% of 1.5 GB; read 1.2 GB at 95.1 MB/s, written 610.3 MB
// down to "12 done +2 45%", then that cut. Empty while no file is in flight.
[[nodiscard]] std::string progressText(const ProgressFigures& figures, std::size_t columns);

class RunProgress;

// A file's part in the run's progress: in flight from construction to
// destruction. Its counts are handed to its source (reads) and destination
// (writes); a null run counts nothing.
class FileProgress {
 public:
  explicit FileProgress(RunProgress* run);
  FileProgress(const FileProgress&) = delete;
  FileProgress& operator=(const FileProgress&) = delete;
  ~FileProgress();

  // Where the file's bytes are counted as they are read and written; null
  // when there is no run to count them for.
  [[nodiscard]] ByteCount* reads() { return run_ != nullptr ? &read_ : nullptr; }
  [[nodiscard]] ByteCount* writes() { return run_ != nullptr ? &written_ : nullptr; }
  // The source file's length once it is open, and the bytes its road
  // reads from now on (more than the length when it reads the samples
  // twice).
  void sized(std::uint64_t fileBytes, std::uint64_t moreToRead);
  // The file starts over (alone, after running out of memory beside
  // others): its own progress from 0 again, while the run keeps the bytes
  // it really read and wrote.
  void startOver();

 private:
  friend class RunProgress;
  RunProgress* run_;
  ByteCount read_;
  ByteCount written_;
  std::atomic<std::uint64_t> size_{0};
  std::atomic<std::uint64_t> toRead_{0};
};

class RunProgress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RunProgress(Clock::time_point started = Clock::now());

  // Called after every file started, sized or finished, on the thread that
  // did it and outside every lock here; set before the first file starts.
  void onFileChange(std::function<void()> changed) { changed_ = std::move(changed); }

  // The figures now: the rate is taken over the last few seconds before
  // now, which is not earlier than any time asked before.
  [[nodiscard]] ProgressFigures figures(Clock::time_point now) EXCLUDES(lock_);
  // progressText of the figures now.
  [[nodiscard]] std::string text(std::size_t columns) {
    return progressText(figures(Clock::now()), columns);
  }

 private:
  friend class FileProgress;
  void started(FileProgress* file) EXCLUDES(lock_);
  void restarted(FileProgress* file) EXCLUDES(lock_);
  void finished(FileProgress* file) EXCLUDES(lock_);
  void changed() const {
    if (changed_) changed_();
  }
  [[nodiscard]] double rate(Clock::time_point now, std::uint64_t bytesRead) REQUIRES(lock_);

  std::function<void()> changed_;
  Mutex lock_;
  std::vector<FileProgress*> inFlight_ GUARDED_BY(lock_);
  std::int64_t filesDone_ GUARDED_BY(lock_) = 0;
  // The bytes of the files no longer in flight, and of earlier attempts.
  std::uint64_t readBefore_ GUARDED_BY(lock_) = 0;
  std::uint64_t writtenBefore_ GUARDED_BY(lock_) = 0;
  // The bytes read at earlier moments, oldest first, one a tenth of a
  // second apart at most: the rate's window.
  std::deque<std::pair<Clock::time_point, std::uint64_t>> history_ GUARDED_BY(lock_);
};
