// Lets the files of a run be handled beside each other, or one of them
// alone. A file that failed for want of something all of them share (file
// descriptors) is tried again alone: that waits until nobody else is
// inside, and keeps everyone else out until it leaves, so it finds what a
// run of one worker would have had. Whoever waits to be alone goes before
// those who come to enter beside others, so it is not passed over for ever.
#pragma once

#include <condition_variable>

#include "platform/thread_annotations.h"

class TurnGate {
 public:
  void enter() EXCLUDES(lock_);
  void leave() EXCLUDES(lock_);
  void enterAlone() EXCLUDES(lock_);
  void leaveAlone() EXCLUDES(lock_);
  // How many wait to be alone and are not yet inside: a test's way to know
  // that one is queued.
  [[nodiscard]] int waitingAlone() EXCLUDES(lock_);

 private:
  Mutex lock_;
  std::condition_variable changed_;
  int inside_ GUARDED_BY(lock_) = 0;        // beside each other
  int waitingAlone_ GUARDED_BY(lock_) = 0;  // asked to be alone, not yet inside
  bool aloneInside_ GUARDED_BY(lock_) = false;
};

// One turn inside the gate, left when it goes.
class GateTurn {
 public:
  GateTurn(TurnGate& of, bool byItself) : gate_(of), alone_(byItself) {
    if (alone_)
      gate_.enterAlone();
    else
      gate_.enter();
  }
  GateTurn(const GateTurn&) = delete;
  GateTurn& operator=(const GateTurn&) = delete;
  ~GateTurn() {
    if (alone_)
      gate_.leaveAlone();
    else
      gate_.leave();
  }

 private:
  TurnGate& gate_;
  bool alone_ = false;
};
