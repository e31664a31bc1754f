// The mark a temporary carries while its save is under way, and the sweep
// that removes the temporaries whose save is gone. A process killed in the
// middle of a save (kill -9, a crash) cannot remove its temporary; the next
// run that visits the directory does, and leaves alone every temporary a
// running save still writes, whichever process it belongs to (two runs may
// write into one tree).
//
// On POSIX the mark is an exclusive flock on the temporary, taken right
// after it is created and held (through a descriptor of its own, past the
// stream's close) until it is renamed or removed; the kernel drops it when
// its process ends however it ends. A sweep removes a temporary only while
// holding that lock itself, so a live save's temporary is never removed.
// One window remains: between the creation and the lock, a sweep finds the
// temporary unlocked and may remove it; the save then finds the lock taken,
// or, once it holds it, that its file has no name left, and takes another
// name.
//
// On Windows the mark is the open file itself: the sweep opens a temporary
// alone (sharing nothing) to delete it as it closes it, which fails while
// its save holds it open. There a temporary between its close and its
// rename is unmarked for the time of those two calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/directory_handle.h"

// What keeps a temporary marked after its stream is closed: a descriptor
// of its own on POSIX, nothing on Windows.
struct TemporaryHold {
  int descriptor = -1;
};

// Creates name in dir as createNewFileIn does (file_access.h), with the
// permission bits mode, and marks it. When a
// sweep removed it before the mark was taken, gives nullptr with
// alreadyExists set, as for a name already taken, so that the caller tries
// another name.
[[nodiscard]] std::FILE* createMarkedTemporary(const DirectoryHandle& dir, const std::string& name,
                                               std::uint32_t mode, bool& alreadyExists,
                                               TemporaryHold& hold);
// Marks an unnamed file (createUnnamedFileIn) before it is linked under a
// temporary's name, so that it carries the mark from the moment it has one;
// the mark lasts while file is open. Nothing on Windows, which has no
// unnamed files.
void markUnnamedTemporary(std::FILE* file);
// Drops the mark, once the temporary is renamed or removed.
void releaseTemporary(TemporaryHold& hold);

// Removes the temporaries in dir (entries that isTemporaryName accepts)
// that no save marks. Only regular files directly in dir are removed: no
// link is followed or removed, no directory or other kind of entry touched.
// Best effort; a temporary that cannot be examined stays.
void removeStaleTemporaries(const DirectoryHandle& dir);
// The same sweep over names, the entries of dir a listing of it found: a
// walk that lists the directory anyway reads it only once. Only the names
// isTemporaryName accepts are looked at.
void removeStaleTemporariesAmong(const DirectoryHandle& dir, const std::vector<std::string>& names);
