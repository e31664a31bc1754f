// The stop on a signal: on POSIX a thread of its own takes the signals with
// sigwait, so the cleanup runs as ordinary code (it takes locks and
// allocates, which no signal handler may); on Windows the console's control
// handler runs on a thread of its own anyway.
#include "platform/stop_signals.h"

#include "platform/status_line.h"
#include "platform/temporary_registry.h"

#if defined(_WIN32)

#include <windows.h>

#include <chrono>

namespace {

// How long the stop waits for the saves still writing to remove their
// temporaries: a file written whole takes well under this, and the system
// ends a process whose console is closed after about five seconds anyway.
constexpr std::chrono::milliseconds kSaveWait{4000};

BOOL WINAPI stopOnControl(DWORD) {
  TemporaryRegistry& temporaries = processTemporaries();
  temporaries.removeAll();
  (void)temporaries.waitUntilNoneLeft(kSaveWait);
  // No status line is left on the console behind the prompt.
  eraseStatusLineForStop();
  // Not handled: the next handler, the system's, ends the process.
  return FALSE;
}

}  // namespace

void stopOnSignals() {
  (void)::SetConsoleCtrlHandler(stopOnControl, TRUE);
}

void endStopOnSignals() {
  (void)::SetConsoleCtrlHandler(stopOnControl, FALSE);
}

#else  // POSIX

#include <pthread.h>
#include <signal.h>

#include <vector>

namespace {

// The signals taken and the thread that waits for them; written before it
// starts and read after, by the thread that starts it.
sigset_t stopSet;
bool waiting = false;
pthread_t waiter{};

// Every signal whose default action ends the process and that comes from
// outside it (not a fault of its own, such as SIGSEGV, which no other
// thread could take): ended by any of them the run would leave a named
// temporary behind. SIGPIPE and SIGXFSZ are ignored (main.cpp), and a
// signal ignored when the program starts (SIGHUP under nohup, SIGINT in a
// shell's background job) stays ignored: blocked, it would be kept for
// sigwait instead of discarded.
sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  std::vector<int> signals{SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                           SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
#if defined(SIGPOLL)
  signals.push_back(SIGPOLL);
#endif
#if defined(SIGPWR)
  signals.push_back(SIGPWR);
#endif
#if defined(SIGSTKFLT)
  signals.push_back(SIGSTKFLT);
#endif
#if defined(SIGRTMIN)
  // The real-time signals the C library leaves to programs.
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
  for (const int signal : signals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&set, signal);
  }
  return set;
}

void* waitForStop(void*) {
  int signal = 0;
  while (sigwait(&stopSet, &signal) != 0) {
  }
  // The stop, once begun, runs to the end: endStopOnSignals's cancel must
  // not cut it short.
  (void)pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  processTemporaries().removeAll();
  // No status line is left on the terminal behind the prompt.
  eraseStatusLineForStop();
  // Ends the process as the signal would have: default action, unblocked
  // in this thread, raised at this thread.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  (void)sigaction(signal, &plain, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  (void)pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  (void)raise(signal);
  return nullptr;
}

}  // namespace

void stopOnSignals() {
  stopSet = stopSignals();
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &stopSet, &previous) != 0) return;
  if (pthread_create(&waiter, nullptr, waitForStop, nullptr) != 0) {
    (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return;
  }
  waiting = true;
}

void endStopOnSignals() {
  if (!waiting) return;
  waiting = false;
  // A signal already pending ends the process here.
  (void)pthread_sigmask(SIG_UNBLOCK, &stopSet, nullptr);
  // sigwait is a cancellation point; a stop already under way ends the
  // process before the join returns.
  (void)pthread_cancel(waiter);
  (void)pthread_join(waiter, nullptr);
}

#endif
