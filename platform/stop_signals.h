// What a run does when it is told to stop: Ctrl-C (SIGINT), SIGTERM,
// SIGHUP, Ctrl-\ (SIGQUIT) and every other signal from outside whose
// default ends a process (SIGUSR1, SIGALRM, SIGXCPU, ...) on POSIX, the console's Ctrl-C,
// Ctrl-Break and close events on Windows. The run removes every temporary it holds
// (temporary_registry.h), starts no other save, leaves every source and every finished output as it
// is, and ends as the signal ends a process, so that its parent sees the
// signal's own status (130, 143 and 129 in a POSIX shell).
#pragma once

// Installs the handling for the whole process. Call it before any other
// thread starts: on POSIX the signals are blocked in the calling thread,
// which every later thread inherits, and one thread of its own waits for
// them. Where that thread cannot be started the signals keep their default
// action.
void stopOnSignals();
// Ends that handling once the run is over and nothing is left to remove: a
// stop signal then ends the process at once, by its default action. The
// waiting thread is ended too, so no thread is left running at the exit
// (the thread sanitizer holds up the exit of a process that has one).
void endStopOnSignals();
