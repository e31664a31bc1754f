// The limits the system sets on this process beside memory (which is
// memory_budget.h's): the processors it may run on, and the file
// descriptors it may hold. A run's workers and its retries stand on them:
// the default number of workers is the processors, and an open that failed
// for want of a descriptor is told apart from every other failure so that
// the file can be tried again once the others have closed theirs.
#pragma once

// The processors this process may run on, at least 1: those of its
// affinity mask (taskset, a container's cpuset; on Windows the process
// affinity mask), fewer when a control group's CPU quota allows less time
// than that (rounded up: a quota of 1.5 processors gives 2).
[[nodiscard]] int usableProcessors();

// Raises the limit on open files to the most the system lets this process
// have (the soft limit to the hard one; on Windows the C runtime's stream
// limit to its maximum). Best effort: a limit that cannot be raised stays.
void raiseOpenFileLimit();
// Raises the limit as raiseOpenFileLimit does, then has the kernel size the
// process's descriptor table for a few thousand descriptors at once. For
// the process's first thread only, before any other starts: growing the
// table of a process that has threads waits for an RCU grace period (tens of
// milliseconds each time), and a deep walk, which holds a descriptor per
// folder, would grow it several times. Best effort; nothing on Windows.
void prepareDescriptorTable();
// How many descriptors this process may hold at once (the soft limit);
// on Windows the C runtime's stream limit.
[[nodiscard]] long openFileLimit();

// Each thread's record of an open that failed because the process or the
// system had no descriptor left (EMFILE, ENFILE): every open of the platform
// layer notes its failure here, so a caller that saw a failure can ask
// whether want of descriptors was (among) its reasons.
void clearDescriptorShortage();
[[nodiscard]] bool descriptorsRanShort();
// For the platform's own opens: error is the errno of the failed call.
void noteOpenFailure(int error);
