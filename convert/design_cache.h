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
#include <mutex>
#include <new>
#include <vector>

#include "convert/filter_design.h"

// Most bytes one cache keeps; the designs used least recently go first.
// Two of the largest exact polyphase tables, and the few designs of a
// typical bulk run many times over. There are four caches (polyphase tables
// and FFT low-passes, each in two precisions).
inline constexpr std::int64_t kDesignCacheBudget = 8 << 20;

// Key: a plain record with ==, holding everything the design is made from.
// Value: copyable; value.bytes() says how many bytes it holds.
template <typename Key, typename Value>
struct DesignCache {
  struct Entry {
    Key key;
    Value value;
    std::int64_t bytes = 0;
    std::uint64_t lastUse = 0;
  };

  std::mutex lock;
  std::condition_variable built;
  std::vector<Entry> entries;  // a handful in a run: searched from the front
  std::vector<Key> building;   // designs being made, outside the lock
  std::int64_t bytes = 0;
  std::uint64_t clock = 0;

  // Copies the design for key into out, or, the first time, lets
  // build(out) (returning false when memory runs out) make it and keeps a
  // copy. False when memory runs out.
  template <typename Build>
  [[nodiscard]] bool obtain(const Key& key, Value& out, Build&& build) {
    std::unique_lock<std::mutex> guard(lock);
    // Workers starting on files of the same formats all ask at once: one
    // designs, the others wait for its copy instead of doing the same work.
    while (std::find(building.begin(), building.end(), key) != building.end()) built.wait(guard);
    if (Entry* entry = find(key)) {
      entry->lastUse = ++clock;
      try {
        out = entry->value;
      } catch (const std::bad_alloc&) {
        return false;
      }
      return true;
    }
    try {
      building.push_back(key);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Built outside the lock: designing takes long, and other designs may
    // be wanted meanwhile.
    guard.unlock();
    const bool made = build(out);
    guard.lock();
    building.erase(std::find(building.begin(), building.end(), key));
    if (made) keep(key, out);
    guard.unlock();
    // A failed design is tried again by whoever waited for it.
    built.notify_all();
    return made;
  }

  // Drops every design kept.
  void forget() {
    const std::lock_guard<std::mutex> guard(lock);
    entries.clear();
    bytes = 0;
  }

  Entry* find(const Key& key) {
    for (Entry& entry : entries)
      if (entry.key == key) return &entry;
    return nullptr;
  }

  void keep(const Key& key, const Value& value) {
    const std::int64_t size = value.bytes();
    if (size > kDesignCacheBudget || find(key) != nullptr) return;
    while (bytes + size > kDesignCacheBudget) {
      auto oldest =
          std::min_element(entries.begin(), entries.end(),
                           [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
      bytes -= oldest->bytes;
      entries.erase(oldest);
    }
    // A design that cannot be kept is only made again next time.
    try {
      entries.push_back({key, value, size, ++clock});
      bytes += size;
    } catch (const std::bad_alloc&) {
    }
  }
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
