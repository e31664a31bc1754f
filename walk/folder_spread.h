// The files of a walk handed to the workers so that, at any time, they
// mostly work in different destination folders. Creating and naming a file
// takes its folder's lock in the kernel; fifteen workers saving into one
// folder wait on each other there, while in fifteen folders they do not.
// The walk queues each file under its folder as it comes to it (its line's
// place is taken then, so the report keeps the walk's order); each worker
// that asks runs the first queued file of the folder with the fewest files
// running, folders tying in the order the walk reached them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>

#include "platform/directory_handle.h"
#include "platform/thread_annotations.h"

class FolderSpread {
 public:
  // Queues job under folder (the directory its file is written into).
  // picked, when given, runs as the job is chosen, before any job chosen
  // after it starts (with the spread's lock held: it must not wait).
  void add(const DirectoryHandle* folder, std::function<void()> job,
           std::function<void()> picked = {}) EXCLUDES(lock_);
  // Runs one queued job, the one chosen as above; nothing when none is
  // queued. Jobs must not throw. One at a time, it waits until no job
  // runs and takes the first queued in the walk's order (the report's),
  // as a run of one worker would.
  void runOne(bool oneAtATime = false) EXCLUDES(lock_);
  // Waits until at most count folders have files queued or running: each
  // holds its directories open.
  void waitUntilAtMost(std::size_t count) EXCLUDES(lock_);

 private:
  struct Queued {
    std::function<void()> job;
    std::function<void()> picked;
  };
  struct Folder {
    const DirectoryHandle* handle = nullptr;
    std::deque<Queued> queued;
    int running = 0;
  };

  Mutex lock_;
  std::condition_variable left_;                 // with lock_: a folder has gone
  std::condition_variable finished_;             // with lock_: a job has ended
  int running_ GUARDED_BY(lock_) = 0;            // jobs running, in all folders
  std::list<Folder> folders_ GUARDED_BY(lock_);  // in the order the walk reached them
};
