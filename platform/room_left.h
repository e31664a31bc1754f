// The record of writes that a file system refused for want of room. A file
// that fails because the disk filled up while other files were being
// written may well fit once they are done (one that failed holds nothing
// any more), so the walk tries it again alone; and a run whose destination
// has run short writes one file at a time from then on, so that the files
// that fit are those a run of one worker would fit. What a folder's file
// system has left is directory_handle.h's roomLeftIn.
#pragma once

#include <cstdint>

// For the platform's own writes, creations, links and renames: error is the
// errno of the failed call. A failure for want of space or of file entries
// (ENOSPC, EDQUOT) is counted; any other is not.
void noteWriteFailure(int error);
// How many writes, creations, links and renames of this process have been
// refused for want of room so far, on any thread: a caller compares the
// count before and after an attempt. It only grows.
[[nodiscard]] std::uint64_t roomShortages();
