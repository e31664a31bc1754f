// How the next file is chosen: a short scan of the folders in flight, which
// the walk keeps to a few per worker.
#include "walk/folder_spread.h"

#include <utility>

void FolderSpread::add(const DirectoryHandle* folder, std::function<void()> job,
                       std::function<void()> picked) {
  const MutexLock held(lock_);
  // The walk fills one folder at a time: it is the last one, if any.
  if (folders_.empty() || folders_.back().handle != folder) folders_.push_back({folder, {}, 0});
  folders_.back().queued.push_back({std::move(job), std::move(picked)});
}

void FolderSpread::runOne(bool oneAtATime) {
  MutexLock held(lock_);
  if (oneAtATime) held.wait(finished_, [&]() REQUIRES(lock_) { return running_ == 0; });
  auto chosen = folders_.end();
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if (it->queued.empty()) continue;
    if (chosen == folders_.end() || it->running < chosen->running) chosen = it;
    if (oneAtATime || chosen->running == 0) break;
  }
  if (chosen == folders_.end()) return;
  std::function<void()> job = std::move(chosen->queued.front().job);
  if (chosen->queued.front().picked) chosen->queued.front().picked();
  chosen->queued.pop_front();
  ++chosen->running;
  ++running_;
  held.unlock();
  job();
  // Its directories are released with it, before the folder counts as gone.
  job = nullptr;
  held.lock();
  bool gone = false;
  --running_;
  if (--chosen->running == 0 && chosen->queued.empty()) {
    folders_.erase(chosen);
    gone = true;
  }
  held.unlock();
  finished_.notify_all();
  if (gone) left_.notify_all();
}

void FolderSpread::waitUntilAtMost(std::size_t count) {
  MutexLock held(lock_);
  held.wait(left_, [&]() REQUIRES(lock_) { return folders_.size() <= count; });
}
