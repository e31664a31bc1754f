// Filter designs kept from one conversion to the next. A bulk run meets the
// same few format pairs file after file, and designing the filters (a
// Kaiser window and a sinc for every coefficient of a polyphase table, the
// twiddles and the spectrum of an FFT low-pass) took about a fifth of a run
// over short files. Each cache is bounded in bytes and shared by the
// threads converting at once: a design is made once even when several ask
// for it together. It hands out copies, so every converter still owns what
// it filters with.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <new>
#include <vector>

#include "convert/filter_design.h"
#include "platform/thread_annotations.h"

// Most bytes one cache keeps; the designs used least recently go first.
// Two of the largest exact polyphase tables, and the few designs of a
// typical bulk run many times over. There are four caches (polyphase tables
// and FFT low-passes, each in two precisions).
inline constexpr std::int64_t kDesignCacheBudget = 8 << 20;

// Key: a plain record with ==, holding everything the design is made from.
// Value: copyable; value.bytes() says how many bytes it holds.
//
// Any number of threads may call its members at once. The lock is a leaf:
// nothing else is locked while it is held, and it is let go while a design
// is made.
template <typename Key, typename Value>
class DesignCache {
 public:
  // Copies the design for key into out, or, the first time, lets
  // build(out) (returning false when memory runs out) make it and keeps a
  // copy. False when memory runs out.
  template <typename Build>
  [[nodiscard]] bool obtain(const Key& key, Value& out, Build&& build) EXCLUDES(mutex_) {
    MutexLock guard(mutex_);
    // Workers starting on files of the same formats all ask at once: one
    // designs, the others wait for its copy instead of doing the same work.
    while (isBuilding(key)) guard.wait(built_);
    if (Entry* entry = find(key)) {
      entry->lastUse = ++clock_;
      try {
        out = entry->value;
      } catch (const std::bad_alloc&) {
        return false;
      }
      return true;
    }
    try {
      building_.push_back(key);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Built outside the lock: designing takes long, and other designs may
    // be wanted meanwhile. The key in building_ keeps every other asker of
    // it waiting until it is taken out again below.
    guard.unlock();
    const bool made = build(out);
    guard.lock();
    building_.erase(std::find(building_.begin(), building_.end(), key));
    if (made) keep(key, out);
    guard.unlock();
    // A failed design is tried again by whoever waited for it.
    built_.notify_all();
    return made;
  }

  // Drops every design kept.
  void forget() EXCLUDES(mutex_) {
    const MutexLock guard(mutex_);
    entries_.clear();
    bytes_ = 0;
  }

  // What it keeps now: the bytes of its designs (at most
  // kDesignCacheBudget), and how many designs.
  [[nodiscard]] std::int64_t bytesKept() EXCLUDES(mutex_) {
    const MutexLock guard(mutex_);
    return bytes_;
  }
  [[nodiscard]] std::int64_t designsKept() EXCLUDES(mutex_) {
    const MutexLock guard(mutex_);
    return static_cast<std::int64_t>(entries_.size());
  }

 private:
  struct Entry {
    Key key;
    Value value;
    std::int64_t bytes = 0;
    std::uint64_t lastUse = 0;
  };

  [[nodiscard]] bool isBuilding(const Key& key) REQUIRES(mutex_) {
    return std::find(building_.begin(), building_.end(), key) != building_.end();
  }

  Entry* find(const Key& key) REQUIRES(mutex_) {
    for (Entry& entry : entries_)
      if (entry.key == key) return &entry;
    return nullptr;
  }

  void keep(const Key& key, const Value& value) REQUIRES(mutex_) {
    const std::int64_t size = value.bytes();
    if (size > kDesignCacheBudget || find(key) != nullptr) return;
    while (bytes_ + size > kDesignCacheBudget) {
      auto oldest =
          std::min_element(entries_.begin(), entries_.end(),
                           [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
      bytes_ -= oldest->bytes;
      entries_.erase(oldest);
    }
    // A design that cannot be kept is only made again next time.
    try {
      entries_.push_back({key, value, size, ++clock_});
      bytes_ += size;
    } catch (const std::bad_alloc&) {
    }
  }

  Mutex mutex_;
  // Signalled when a design leaves building_, made or failed.
  std::condition_variable built_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);  // a handful in a run: searched from the front
  std::vector<Key> building_ GUARDED_BY(mutex_);   // designs being made, outside the lock
  std::int64_t bytes_ GUARDED_BY(mutex_) = 0;      // of entries_
  std::uint64_t clock_ GUARDED_BY(mutex_) = 0;     // the last use's count, for the oldest
};

// Everything of a low-pass prototype a design depends on (its inverseI0Beta
// follows from beta).
struct PrototypeKey {
  double cutoff = 0;
  double halfWidth = 0;
  double beta = 0;

  friend bool operator==(const PrototypeKey&, const PrototypeKey&) = default;
};

[[nodiscard]] inline PrototypeKey prototypeKey(const LowpassPrototype& filter) {
  return {filter.cutoff, filter.halfWidth, filter.beta};
}
