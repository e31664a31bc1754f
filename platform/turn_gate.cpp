/*
 * Two counters and a flag under one mutex decide who may go in; each leave wakes every waiter to
 * test its own condition again.
 */
#include "platform/turn_gate.h"

void TurnGate::enter() {
  MutexLock guard(lock_);
  while (aloneInside_ || waitingAlone_ != 0) guard.wait(changed_);
  ++inside_;
}

void TurnGate::leave() {
  {
    const MutexLock guard(lock_);
    --inside_;
  }
  changed_.notify_all();
}

void TurnGate::enterAlone() {
  MutexLock guard(lock_);
  // Counted before the wait, so later enter calls hold back while those inside drain.
  ++waitingAlone_;
  while (aloneInside_ || inside_ != 0) guard.wait(changed_);
  --waitingAlone_;
  aloneInside_ = true;
}

void TurnGate::leaveAlone() {
  {
    const MutexLock guard(lock_);
    aloneInside_ = false;
  }
  changed_.notify_all();
}

int TurnGate::waitingAlone() {
  const MutexLock guard(lock_);
  return waitingAlone_;
}
