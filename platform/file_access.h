// The file-access primitives the WAV writer stands on (the reader's are in
// input_file.h): binary-mode stdio streams opened by UTF-8 path, exclusive
// creation of a new file, what
// a replaced file hands on (its place behind a link, its permissions), the
// flush to the device, an atomic replace of one file by another and
// removal. What differs between platforms in opening and replacing files
// (path encoding, 64-bit offsets, exclusive creation, permissions, rename-
// over semantics) is kept inside file_access.cpp; how a path is spelt and
// cut is native_path.h's.
//
// Nothing here throws; every failure is reported through the return value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Creates path as a new, empty file and opens it for writing in untranslated
// byte mode, unbuffered (each write one system call); fails (nullptr) when
// anything already exists under that name. alreadyExists tells that case
// apart from every other failure, so a caller looking for a free name knows
// whether to try another. On POSIX the file is readable and writable by its
// owner only (0600) when ownerOnly, until adoptPermissions; otherwise it has
// what creating it plainly gives (0666 less the umask), the bits a new
// file keeps.
[[nodiscard]] std::FILE* createNewFile(const std::string& path, bool ownerOnly,
                                       bool& alreadyExists);

// What a save finds under the destination name before it writes: where the
// new file goes and what it takes over from the file it replaces.
struct SaveTarget {
  // The name itself, or, when the name is a symbolic link to an existing
  // file, that file: the link stays and its target gets the new content. A
  // hard-linked name gets a new file of its own.
  std::string path;
  bool replaces = false;  // something other than a directory stands there
  // This user may write what stands there: on POSIX write permission for
  // the effective user (root may write anything), on Windows no read-only
  // attribute. A save must not replace what it may not write.
  bool writable = true;
  std::uint32_t mode = 0;  // POSIX permission bits of what is replaced
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};
[[nodiscard]] SaveTarget inspectSaveTarget(const std::string& path);

// Gives the file being written the permissions the finished file must
// have: the bits of the file it replaces, with its owner and group where the
// process may set them (without them, no set-user or set-group bit); a new
// file, created with the bits it keeps, is left as it is.
// Nothing on Windows, whose files carry the permissions of their folder.
// Best effort: a file system that keeps no permissions leaves them as they
// come.
void adoptPermissions(std::FILE* file, const SaveTarget& target);

// Writes what the stream holds through to the device (fsync, on Windows
// _commit), so that the file's data and size survive a power loss. False
// when the device reports a failure.
[[nodiscard]] bool syncToDevice(std::FILE* file);
// Writes the directory holding file through to the device, so that a rename
// in it survives a power loss. Windows has no such call (its file systems
// journal their renames); true there.
bool syncDirectoryOf(const std::string& file);

// A name in the same directory as target for a temporary file that will be
// renamed over target. It starts with "." and ends with ".pelmora-tmp-"
// followed by the decimal digits of serial, so it holds no "wav" and cannot
// match "*.wav", "*.wa?" or any pattern built on the target's name or
// extension. Different serials give different names.
[[nodiscard]] std::string temporaryPathBeside(const std::string& target, std::uint64_t serial);
// True when name (a bare file name) is one temporaryPathBeside makes: the
// stem and one or more decimal digits, nothing else.
[[nodiscard]] bool isTemporaryName(const std::string& name);

// Renames from to to, replacing to if it exists. Atomic where the platform
// provides it (POSIX rename): to names either its old file or the new one,
// never a mixture or nothing. Both must be on the same volume.
[[nodiscard]] bool replaceFile(const std::string& from, const std::string& to);

// Removes the file path. False when it cannot (including when it is absent).
bool removeFile(const std::string& path);
