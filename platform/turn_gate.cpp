#include "platform/turn_gate.h"

void TurnGate::enter() {
  std::unique_lock<std::mutex> guard(lock);
  changed.wait(guard, [&] { return !aloneInside && waitingAlone == 0; });
  ++inside;
}

void TurnGate::leave() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    --inside;
  }
  changed.notify_all();
}

void TurnGate::enterAlone() {
  std::unique_lock<std::mutex> guard(lock);
  ++waitingAlone;
  changed.wait(guard, [&] { return !aloneInside && inside == 0; });
  --waitingAlone;
  aloneInside = true;
}

void TurnGate::leaveAlone() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    aloneInside = false;
  }
  changed.notify_all();
}
