// The small file-system layer the walk and the run sequence stand on, over
// std::filesystem and POSIX calls, and on Windows over the wide Win32 calls
// with long paths (file_system_windows.cpp). Paths are narrow
// UTF-8 strings (on POSIX, the bytes of the name as they are), the same
// strings the file-access layer opens. Each operation reports failure as
// false, never by throwing.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
// Queries by path, which the Windows build's held directories stand on
// (directory_handle.h); on POSIX every query goes through a directory's
// descriptor there.
//
// Appends to names the entries of dir whose whole name matches pattern
// ('*' any run, '?' one character, ASCII letters case-insensitive), in
// ascending byte order. A directory (after following links) is taken only
// when wantDirs, anything else, a broken link included, only when wantFiles;
// "." and ".." never. False, with names unchanged, when the directory cannot
// be read or holds no entry at all.
//
// failure, when given, says why the listing could not be had or stopped
// before its end (the system's reason, such as "Permission denied"); it is
// left empty for a complete listing, an empty directory's included. A
// listing cut short still hands over the names it found.
[[nodiscard]] bool listEntries(const std::string& dir, const std::string& pattern, bool wantFiles,
                               bool wantDirs, std::vector<std::string>& names,
                               std::string* failure = nullptr);

// The system's reason as one line: the portable text where the error has
// one ("Permission denied"), without the period and line end that Windows
// messages carry.
[[nodiscard]] std::string reasonText(const std::error_code& ec);
#endif

// True when name matches pattern as a listing matches it ('*' any run, '?'
// one character, ASCII letters case-insensitive).
[[nodiscard]] bool matchesPattern(const std::string& name, const std::string& pattern);

// dir, the native separator, name, in lexically normal form: "." segments
// dropped, "x/.." folded, no trailing separator. An empty dir gives name.
[[nodiscard]] std::string joinPath(const std::string& dir, const std::string& name);
// path with the native separator appended unless it already ends with one.
[[nodiscard]] std::string withTrailingSeparator(const std::string& path);
// Creates the directory path names and every missing level above it; true
// when it exists afterwards as a directory (links followed).
[[nodiscard]] bool ensureDirectory(const std::string& path);
// True when path names a directory, following links.
[[nodiscard]] bool isDirectory(const std::string& path);
// Which file or directory a path leads to, links followed: the volume and
// the file's number on it (inode; on Windows the file index). Two paths
// have equal identities exactly when they reach the same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// A file entry as the walk meets it: whether it is a symbolic link itself,
// whether it leads to a regular file (anything else, a FIFO, a socket, a
// device, must not be opened for reading: that can block), and which file
// it leads to; from one query of the entry itself on POSIX, and one more
// through it when it is a link.
struct EntryStatus {
  bool link = false;        // the entry itself is a symbolic link
  bool regular = false;     // it leads to a regular file
  bool identified = false;  // it leads somewhere, and identity says where
  FileIdentity identity;
};

#if defined(_WIN32)
// True when path names a regular file, following links.
[[nodiscard]] bool isRegularFile(const std::string& path);
// False when path leads nowhere (missing, a broken link, no permission).
[[nodiscard]] bool fileIdentity(const std::string& path, FileIdentity& identity);
// True when path itself is a symbolic link (not followed), broken or not.
[[nodiscard]] bool isSymbolicLink(const std::string& path);
[[nodiscard]] EntryStatus entryStatus(const std::string& path);
// Where path leads when it is a symbolic link: its target, and the target's
// target, as long as they are links (at most 40, as the kernel allows),
// whether or not the last one exists. path itself when it is no link.
[[nodiscard]] std::string linkTarget(const std::string& path);
// The directory part of path: everything before its last separator, "."
// for a bare name.
[[nodiscard]] std::string parentPath(const std::string& path);
#endif
