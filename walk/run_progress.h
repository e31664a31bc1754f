// How far a run has come, for the status line a person watching it on a
// terminal sees: the files done, the files in flight and the bytes of
// samples read so far. The files' roads count into it as they go, from any
// worker; the status line's timer reads it at any moment. The counts are
// coarse on purpose: a file's samples count as read once they are all in
// memory, which is the one moment every file passes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class RunProgress {
 public:
  RunProgress() : started_(std::chrono::steady_clock::now()) {}

  // Called after every file started or finished, on the thread that
  // started or finished it; set before the first file starts.
  void onFileChange(std::function<void()> changed) { changed_ = std::move(changed); }

  void fileStarted() {
    inFlight_.fetch_add(1);
    if (changed_) changed_();
  }
  // More bytes of samples read by a file in flight.
  void fileRead(std::int64_t bytes) {
    bytesInFlight_.fetch_add(bytes);
    bytesRead_.fetch_add(bytes);
  }
  // A file is done; bytes is what it had read.
  void fileFinished(std::int64_t bytes) {
    bytesInFlight_.fetch_sub(bytes);
    inFlight_.fetch_sub(1);
    filesDone_.fetch_add(1);
    if (changed_) changed_();
  }

  // "12 files done, 3 in flight (450.1 MB read), 310.5 MB/s": the bytes read
  // of the files in flight, and the rate of reading over the whole run so
  // far. Empty while no file is in flight.
  [[nodiscard]] std::string text() const;

 private:
  std::chrono::steady_clock::time_point started_;
  std::function<void()> changed_;
  std::atomic<std::int64_t> filesDone_{0};
  std::atomic<int> inFlight_{0};
  std::atomic<std::int64_t> bytesInFlight_{0};
  std::atomic<std::int64_t> bytesRead_{0};
};

// A file's part in the run's progress: in flight from construction to
// destruction. A null progress counts nothing.
class FileProgress {
 public:
  explicit FileProgress(RunProgress* run) : run_(run) {
    if (run_ != nullptr) run_->fileStarted();
  }
  FileProgress(const FileProgress&) = delete;
  FileProgress& operator=(const FileProgress&) = delete;
  ~FileProgress() {
    if (run_ != nullptr) run_->fileFinished(read_);
  }

  // The file's samples are in memory, bytes of them. A file that starts over
  // (alone, after running out of memory beside others) counts them once.
  void read(std::int64_t bytes) {
    if (run_ != nullptr && bytes > read_) run_->fileRead(bytes - read_);
    if (bytes > read_) read_ = bytes;
  }

 private:
  RunProgress* run_;
  std::int64_t read_ = 0;
};
