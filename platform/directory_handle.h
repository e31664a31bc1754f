// Directories held open while a walk is inside them. Every step below one
// is taken relative to its handle: listing it, reading a file in it,
// making, opening and renaming what lies in it. So a name swapped for a
// link while a run goes on cannot move a write elsewhere, and no step
// needs a path as long as the depth (a tree may be deeper than PATH_MAX).
// On Windows a handle keeps its path and each step joins the name to it;
// a reparse point (a link or junction) below the destination is refused.
//
// Nothing here throws; every failure is reported through the return value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

struct DirectoryHandle {
#if defined(_WIN32)
  std::string path;
#else
  int descriptor = -1;
#endif
  FileIdentity identity;  // of the directory itself, taken when it was opened

  DirectoryHandle() = default;
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle() {
    close();
  }

  void close();
};

// The walk hands a directory's handle on to the files in flight in it, and
// the last of them closes it.
using SharedDirectory = std::shared_ptr<const DirectoryHandle>;

// Opens the directory path as it is given, links followed. failure, when
// given, gets the system's reason when it cannot.
[[nodiscard]] bool openDirectory(const std::string& path, DirectoryHandle& dir,
                                 std::string* failure = nullptr);

// Opens the subdirectory name of parent, following a link (what may be
// read may be reached through any link); viaLink tells whether name was a
// link.
[[nodiscard]] bool openSubdirectory(const DirectoryHandle& parent, const std::string& name,
                                    DirectoryHandle& dir, bool& viaLink,
                                    std::string* failure = nullptr);

// Makes the subdirectory name of parent unless something stands there, and
// opens it for writing into. A symbolic link there is followed only when
// it belongs to the user the process runs as (as the kernel's protected
// links rule does in shared directories); a link of anyone else's, or one
// swapped while it was being followed, is refused. viaLink tells whether
// a link was followed. On Windows a reparse point is refused.
[[nodiscard]] bool makeSubdirectory(const DirectoryHandle& parent, const std::string& name,
                                    DirectoryHandle& dir, bool& viaLink);

// True when dir is ancestor or lies anywhere below it: walks up through
// "..", one step per level, so the cost is the depth of dir.
[[nodiscard]] bool isWithin(const DirectoryHandle& dir, const FileIdentity& ancestor);

// listEntries (file_system.h) over a held directory.
[[nodiscard]] bool listEntriesIn(const DirectoryHandle& dir, const std::string& pattern,
                                 bool wantFiles, bool wantDirs, std::vector<std::string>& names,
                                 std::string* failure = nullptr);

// entryStatus (file_system.h) of the entry name of dir.
[[nodiscard]] EntryStatus entryStatusIn(const DirectoryHandle& dir, const std::string& name);

// Opens the directory that holds the file the link name of dir ends at
// (following its target's links, at most 40 as the kernel allows), whether
// or not that file exists; with firstStepOnly, the directory holding what
// the link itself names, whatever that is. False when a directory on the
// way cannot be opened.
[[nodiscard]] bool openLinkTargetDirectory(const DirectoryHandle& dir, const std::string& name,
                                           bool firstStepOnly, DirectoryHandle& holder);
