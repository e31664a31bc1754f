// The file-access primitives the WAV reader and writer stand on: binary-mode
// stdio streams opened by UTF-8 path, exclusive creation of a new file, an
// atomic replace of one file by another and removal. What differs between
// platforms in opening and replacing files (path encoding, 64-bit offsets,
// exclusive creation, rename-over semantics) is kept inside file_access.cpp;
// how a path is spelt and cut is native_path.h's.
//
// Nothing here throws; every failure is reported through the return value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens an existing file for reading in untranslated byte mode. nullptr when
// it cannot be opened or names a directory. Never blocks on a FIFO.
[[nodiscard]] std::FILE* openForReading(const std::string& path);

// The position of the end of file (its length in bytes), after which the
// stream is positioned back at its start. False when either position cannot
// be had (a pipe, a device).
[[nodiscard]] bool fileLength(std::FILE* file, std::uint64_t& length);

// Moves the stream to the absolute byte offset. False when it cannot.
[[nodiscard]] bool seekTo(std::FILE* file, std::uint64_t offset);

// Creates path as a new, empty file and opens it for writing in untranslated
// byte mode; fails (nullptr) when anything already exists under that name.
// alreadyExists tells that case apart from every other failure, so a caller
// looking for a free name knows whether to try another.
[[nodiscard]] std::FILE* createNewFile(const std::string& path, bool& alreadyExists);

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
