// Room on the file systems a run writes into: how many more files a folder's
// file system can hold, and a record of the writes it refused for want of
// room. A file that fails because the disk filled up while other files were
// being written may well fit once they are done (one that failed holds
// nothing any more), so the walk tries it again alone; and a run that finds
// the destination nearly out of room writes one file at a time, so that the
// files that fit are those a run of one worker would fit.
#pragma once

#include <cstdint>

#include "platform/directory_handle.h"

// For the platform's own writes, creations and links: error is the errno of
// the failed call. A failure for want of space or of file entries (ENOSPC,
// EDQUOT) is counted; any other is not.
void noteWriteFailure(int error);
// How many writes, creations and links of this process have been refused
// for want of room so far, on any thread: a caller compares the count
// before and after an attempt. It only grows.
[[nodiscard]] std::uint64_t roomShortages();

// How many more files and folders the file system holding dir can make (its
// free inodes); -1 where it keeps no such count (many do not report one,
// and Windows never does).
[[nodiscard]] std::int64_t freeFileEntries(const DirectoryHandle& dir);
