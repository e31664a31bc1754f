// One self-erasing status line on standard error, for a person watching a
// run on a terminal. A timer thread redraws it in place a few times a
// second from a text the caller renders to the terminal's width; every line
// the program writes meanwhile, on either stream, is written inside a
// Pause, which takes the status line off the screen first and puts it back
// after, so no line of the report is ever broken by it or left with a
// fragment of it. It is drawn only where statusLineAllowed says so (see
// platform/status_terminal.h) and only while the process is in the
// terminal's foreground; it is erased when the run stops, on a signal too
// (eraseStatusLineForStop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "platform/status_terminal.h"
#include "platform/thread_annotations.h"

class StatusLine {
 public:
  // The text to show now in at most columns characters, without a line
  // end; empty for none.
  using Render = std::function<std::string(std::size_t columns)>;

  StatusLine() = default;
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;
  ~StatusLine() { stop(); }

  // Starts the timer: the line first shows after delay (a run that is over
  // by then never shows it), then is redrawn every period, and sooner when
  // the terminal's width changes. A period of 0 starts no timer: the line
  // shows at once and is drawn again only by refresh and at the end of each
  // Pause.
  void start(Render render, std::chrono::milliseconds delay, std::chrono::milliseconds period)
      EXCLUDES(lock_);
  // Draws the line now, with fresh text, on the calling thread.
  void refresh() EXCLUDES(lock_);
  // Erases the line and ends the timer; nothing is drawn after it.
  void stop() EXCLUDES(lock_);

  // While a Pause lives the status line is off the screen and is not
  // redrawn, so lines can be written whole; it is drawn again, with fresh
  // text, when the Pause ends. A null status line makes a Pause do nothing.
  class Pause {
   public:
    // The line's lock is held from here to the destructor, and only when
    // there is a line: a condition the analysis cannot follow.
    explicit Pause(StatusLine* line) NO_THREAD_SAFETY_ANALYSIS;
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
    ~Pause() NO_THREAD_SAFETY_ANALYSIS;

   private:
    StatusLine* line_;
  };

 private:
  friend void eraseStatusLineForStop();
  void run() EXCLUDES(lock_);
  // Waits up to most for stop; true once it is called.
  bool waitForStop(MutexLock& held, std::chrono::milliseconds most) REQUIRES(lock_);
  void end() REQUIRES(lock_);
  void draw() REQUIRES(lock_);
  void erase() REQUIRES(lock_);

  // Set by start before the timer runs; read by it and under lock_ after.
  Render render_;
  std::chrono::milliseconds delay_{0};
  std::chrono::milliseconds period_{0};
  std::thread timer_;

  Mutex lock_;  // guards everything below and every write of the line
  std::condition_variable wake_;
  bool stopping_ GUARDED_BY(lock_) = false;
  // The delay is over: the line is drawn when there is text.
  bool showing_ GUARDED_BY(lock_) = false;
  std::string shown_ GUARDED_BY(lock_);             // what is on the screen now; empty for nothing
  std::size_t shownColumns_ GUARDED_BY(lock_) = 0;  // the width it was drawn for
};

// Erases the status line of the run, if one is shown, and draws no more:
// for the stop on a signal, from its own thread, just before the process
// ends.
void eraseStatusLineForStop();
