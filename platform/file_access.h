// The file-access primitives the WAV writer stands on (the reader's are in
// input_file.h): binary-mode stdio streams, exclusive creation of a new
// file in a held directory, what
// a replaced file hands on (its permissions), the
// flush to the device, an atomic replace of one file by another and
// removal. What differs between platforms in opening and replacing files
// (path encoding, 64-bit offsets, exclusive creation, permissions, rename-
// over semantics) is kept inside file_access.cpp; how a path is spelt and
// cut is native_path.h's.
//
// Nothing here throws; every failure is reported through the return value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/directory_handle.h"

// Creates name in dir as a new, empty file and opens it for writing in
// untranslated byte mode, unbuffered (each write one system call); fails
// (nullptr) when anything already exists under that name, a link included
// (it is never followed). alreadyExists tells that case apart from every
// other failure, so a caller looking for a free name knows whether to try
// another. On POSIX the file gets the permission bits mode less the umask.
[[nodiscard]] std::FILE* createNewFileIn(const DirectoryHandle& dir, const std::string& name,
                                         std::uint32_t mode, bool& alreadyExists);
// Creates an unnamed file in dir (Linux's O_TMPFILE) and opens it for
// writing as createNewFileIn does, with the permission bits mode less the
// umask. No name leads to it until linkUnnamedFileIn gives it one, and the
// system frees it when it is closed without one, however the process ends.
// nullptr where there is none: on Windows, on a file system without
// unnamed files, where no link could give it a name (no /proc), and for
// every failure creating it (the caller's named file then reports its own).
[[nodiscard]] std::FILE* createUnnamedFileIn(const DirectoryHandle& dir, std::uint32_t mode);
enum class LinkOutcome { linked, nameTaken, failed };
// Gives the unnamed file that file writes the name name in dir, where
// nothing stands under that name: what does (a link included, never
// followed) is kept and the answer is nameTaken.
[[nodiscard]] LinkOutcome linkUnnamedFileIn(std::FILE* file, const DirectoryHandle& dir,
                                            const std::string& name);

// Who may do what to a conversion's source: the measure of who may do it
// to the conversion. An id of -1 is nobody's (a source whose owner is not
// known).
struct SourceAccess {
  std::uint32_t mode = 0666;  // POSIX permission bits
  std::uint32_t owner = 0xffffffffu;
  std::uint32_t group = 0xffffffffu;
};

// The rule for a conversion's permissions, whatever stood at its name: no
// user or group may read, write or execute it who could not do the same to
// its source, and it carries no set-ID or sticky bit. So bits keeps of each
// class (owner, group, others) only what the source grants that class; a
// group other than the source's keeps only what the source grants both its
// group and everyone else. group is the conversion's group.
[[nodiscard]] std::uint32_t bitsTheSourceAllows(std::uint32_t bits, const SourceAccess& source,
                                                std::uint32_t group);

// What a save finds under the destination name before it writes: what the
// new file takes over from the file it replaces.
struct SaveTarget {
  // A directory stands there: no file can take its name, and a save knows
  // it before it converts anything.
  bool directory = false;
  bool replaces = false;  // something other than a directory stands there
  // It is a file whose owner and bits the new file takes over (within what
  // its source allows). Only a regular file of the source's owner or of the
  // running user (the in-place case) is one, and a name with other hard
  // links only where its folder's owner is one of those too: a link of any
  // kind is judged by where it was planted and by whom, not by the file it
  // shares. Anything else (a link, a file another user planted, a socket,
  // a device) is replaced like any other name by a new file that takes
  // nothing from it; the file a link leads to is never opened for writing.
  bool keepsPermissions = false;
  // This user may write what stands there: on POSIX write permission for
  // the effective user (root may write anything), on Windows no read-only
  // attribute. A save must not replace what it may not write.
  bool writable = true;
  std::uint32_t mode = 0;  // POSIX permission bits of what is replaced
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};
[[nodiscard]] SaveTarget inspectSaveTarget(const DirectoryHandle& dir, const std::string& name,
                                           const SourceAccess& source);

// The bits a new file of this process in dir is created with (less the
// umask): its source's, as far as the group the file gets there allows.
[[nodiscard]] std::uint32_t newFileBits(const DirectoryHandle& dir, const SourceAccess& source);

// Gives the file being written the permissions the finished file must
// have where it keeps those of the file it replaces: that file's owner and
// group where the process may set them, and its bits as far as the source
// allows them; a new file, created with its bits, is left as it is.
// Nothing on Windows, whose files carry the permissions of their folder.
// Best effort: a file system that keeps no permissions leaves them as they
// come.
void adoptPermissions(std::FILE* file, const DirectoryHandle& dir, const SaveTarget& target,
                      const SourceAccess& source);

// Which file the open stream writes (its identity as fileIdentity gives it).
[[nodiscard]] bool openFileIdentity(std::FILE* file, FileIdentity& identity);

// Writes count bytes at offset of the unbuffered stream's file, never
// moving what a plain write would write next on POSIX; several threads may
// write different spans of one file at once. False when not all of them
// could be written (a full disk, a size limit).
[[nodiscard]] bool writeAt(std::FILE* file, std::uint64_t offset, const void* bytes,
                           std::size_t count);

// Writes what the stream holds through to the device (fsync, on Windows
// _commit), so that the file's data and size survive a power loss. False
// when the device reports a failure.
[[nodiscard]] bool syncToDevice(std::FILE* file);
// Writes the directory dir through to the device, so that a rename in it
// survives a power loss. Windows has no such call (its file systems journal
// their renames); true there.
bool syncDirectory(const DirectoryHandle& dir);

// A name in the same directory as target for a temporary file that will be
// renamed over target. It starts with "." and ends with ".pelmora-tmp-"
// followed by the decimal digits of serial, so it holds no "wav" and cannot
// match "*.wav", "*.wa?" or any pattern built on the target's name or
// extension. Different serials give different names.
[[nodiscard]] std::string temporaryPathBeside(const std::string& target, std::uint64_t serial);
// True when name (a bare file name) is one temporaryPathBeside makes: the
// stem and one or more decimal digits, nothing else.
[[nodiscard]] bool isTemporaryName(const std::string& name);

// Renames the entry from of dir to to, replacing what stands at to (a link
// there is replaced, never followed). Atomic where the platform provides it
// (POSIX rename): to names either its old file or the new one, never a
// mixture or nothing.
[[nodiscard]] bool replaceFileIn(const DirectoryHandle& dir, const std::string& from,
                                 const std::string& to);

// Removes the file name of dir. False when it cannot (including when it is
// absent).
bool removeFileIn(const DirectoryHandle& dir, const std::string& name);
