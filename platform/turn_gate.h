// Lets the files of a run be handled beside each other, or one of them
// alone. A file that failed for want of something all of them share (file
// descriptors) is tried again alone: that waits until nobody else is
// inside, and keeps everyone else out until it leaves, so it finds what a
// run of one worker would have had. Whoever waits to be alone goes before
// those who come to enter beside others, so it is not passed over for ever.
#pragma once

#include <condition_variable>
#include <mutex>

struct TurnGate {
  std::mutex lock;
  std::condition_variable changed;
  int inside = 0;        // beside each other
  int waitingAlone = 0;  // asked to be alone, not yet inside
  bool aloneInside = false;

  void enter();
  void leave();
  void enterAlone();
  void leaveAlone();
};

// One turn inside the gate, left when it goes.
struct GateTurn {
  TurnGate& gate;
  bool alone = false;

  GateTurn(TurnGate& of, bool byItself) : gate(of), alone(byItself) {
    if (alone)
      gate.enterAlone();
    else
      gate.enter();
  }
  GateTurn(const GateTurn&) = delete;
  GateTurn& operator=(const GateTurn&) = delete;
  ~GateTurn() {
    if (alone)
      gate.leaveAlone();
    else
      gate.leave();
  }
};
