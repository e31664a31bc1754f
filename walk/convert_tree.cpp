#include "walk/convert_tree.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/directory_handle.h"
#include "platform/file_access.h"
#include "platform/file_system.h"
#include "platform/memory_budget.h"
#include "platform/printable_name.h"
#include "platform/process_limits.h"
#include "platform/room_left.h"
#include "platform/temporary_locks.h"
#include "platform/turn_gate.h"
#include "platform/work_pool.h"
#include "walk/convert_file.h"
#include "walk/folder_spread.h"
#include "walk/ordered_report.h"
#include "walk/room_claims.h"
#include "walk/run_status.h"
#include "walk/shortage_watch.h"
#include "walk/written_files.h"

namespace {

// What the walk must hold whatever links the trees contain: no directory is
// walked twice on one descent path (a link back up would never end), no
// file this run wrote is read by this run (it would be converted twice),
// and the destination tree is entered only where it is the source tree
// itself (an in-place run, or the source's own part of a destination that
// holds it). Everything is compared by identity, links resolved.
struct Descent {
  FileIdentity topSource;
  FileIdentity topDest;
  // The top destination is or holds the top source: inside it, only the
  // source's own part may be walked.
  bool destHoldsSource = false;
  // The directories of the current descent path; none is on it twice.
  std::set<FileIdentity> openDirs;
  std::set<FileIdentity> writtenDirs;  // every destination directory made or written into
};

// One directory of the walk, held open while the walk or a file in flight
// needs it, and where it lies. A directory reached by a plain entry lies
// where its parent does, unless it is the top itself (a directory has one
// parent): so each level costs the same however deep it is, and only a
// link has its place looked up.
struct Level {
  SharedDirectory dir;        // empty when it could not be opened
  std::string failure;        // then why, when the system said
  bool insideSource = false;  // is or lies below the top source
  bool insideDest = false;    // is or lies below the top destination
  bool madeNow = false;       // made by this walk, so nothing stood in it before
};

void place(Level& level, const Level& parent, bool viaLink, const Descent& descent) {
  const DirectoryHandle& dir = *level.dir;
  if (viaLink) {
    level.insideSource = isWithin(dir, descent.topSource);
    level.insideDest = isWithin(dir, descent.topDest);
    return;
  }
  level.insideSource = parent.insideSource || dir.identity == descent.topSource;
  level.insideDest = parent.insideDest || dir.identity == descent.topDest;
}

// True when the directory lies in the destination tree outside the part of
// it that is the source tree.
bool inForeignDestination(const Level& level, const Descent& descent) {
  if (!level.insideDest) return false;
  return !(descent.destHoldsSource && level.insideSource);
}

// True when the source subdirectory must not be walked.
bool mustPassOver(const Level& dir, const Descent& descent) {
  // A directory that cannot be opened cannot be listed either; its walk
  // reports that.
  if (!dir.dir) return false;
  const FileIdentity& identity = dir.dir->identity;
  if (descent.openDirs.count(identity) != 0 || descent.writtenDirs.count(identity) != 0)
    return true;
  return inForeignDestination(dir, descent);
}

// The destination subdirectory name of parent, made where it is missing. A
// link there is followed only where makeSubdirectory trusts it and, in
// place, only into the tree itself: nothing outside the source tree is
// written by an in-place run.
Level openDestination(const Level& parent, const std::string& name, bool inPlace,
                      const Descent& descent) {
  Level level;
  auto handle = std::make_shared<DirectoryHandle>();
  bool viaLink = false;
  if (!makeSubdirectory(*parent.dir, name, *handle, viaLink, &level.madeNow)) return level;
  level.dir = handle;
  place(level, parent, viaLink, descent);
  if (inPlace && viaLink && !level.insideSource) level.dir.reset();
  return level;
}

// True when the file entry name of dir must not be read: it leads to a file
// this run wrote, to a file that an earlier name of the same in-place
// directory already took (its save replaces the file both names share), or
// through a link into the destination. In place, a link that names a file
// of the tree (a file or another link) is passed over as well: that file is
// converted under its own name, and the link, which a save would replace,
// keeps leading to it. Only the name the link holds is judged, never what
// it leads to meanwhile, so the answer does not depend on which saves are
// done.
bool mustSkipFile(const DirectoryHandle& dir, const std::string& name, const EntryStatus& entry,
                  bool inPlace, std::set<FileIdentity>& taken, WrittenFiles& written,
                  const Descent& descent) {
  // A plain entry lies in its directory, which the walk already found fit;
  // a link is judged by the directory it leads into, which exists even when
  // the file there is still being written.
  if (entry.link) {
    DirectoryHandle holder;
    if (openLinkTargetDirectory(dir, name, inPlace, holder)) {
      Level target;  // only where it lies
      target.insideSource = isWithin(holder, descent.topSource);
      target.insideDest = isWithin(holder, descent.topDest);
      if (inForeignDestination(target, descent) || (inPlace && target.insideSource)) return true;
    }
  }
  if (!entry.identified) return false;  // reported when it fails to open
  if (written.holds(entry.identity)) return true;
  return inPlace && !entry.link && !taken.insert(entry.identity).second;
}

// The files in flight and the order their lines go out in.
struct Batch {
  FileRun run;
  OrderedReport& report;
  // Files handed to the workers whose lines are not written yet, at most:
  // a line that waits for a slow file before it costs only its text. Wide
  // enough to span several folders, so that the workers can be spread over
  // them.
  std::size_t window = 0;
  // Folders with files queued or running, at most, before the walk opens
  // another: each holds its two directories open.
  std::size_t folders = 0;
  // Set once files may be written where the walk still has to list: the
  // destination holds the source, or a destination directory (through a
  // link) lies inside the source. Every listing then waits for the files in
  // flight, so it sees what a one-at-a-time run would see.
  bool listingsWait = false;
  // Set when the open-file limit leaves too few descriptors for every
  // worker's files beside the directories of the files still queued: each
  // queued file keeps its directories open. The walk then lets a
  // directory's files finish before it opens the next directory, so a file
  // that must retry alone finds every descriptor but the walk's own free,
  // as in a run of one worker.
  bool fewDescriptors = false;
  // Once the destination is short of room (roomIsShort, or a claim of a
  // file refused: room_claims.h), the walk hands in one file at a time and
  // makes a folder only once the files before it are done, as a run of one
  // worker does. The files in flight at a time each take a file entry or
  // two, and the walk may have up to entriesAhead of them and of folders.
  std::int64_t entriesAhead = 0;
  std::uint64_t roomRefusalsAtStart = 0;
  // The queued files, by destination folder.
  FolderSpread spread{};
};

// True once the run is short of room: a file's claim was refused, a write
// or creation of this run was refused for want of room, or folder's file
// system has fewer free entries left than the files and folders the walk
// may have in flight would take. Then which of them fit would depend on
// which came first, and the walk goes one at a time.
bool roomIsShort(Batch& batch, const DirectoryHandle& folder) {
  RoomClaims& room = batch.run.room;
  if (room.isShort()) return true;
  const std::int64_t entries = roomLeftIn(folder).entries;
  if (roomShortages() != batch.roomRefusalsAtStart ||
      (entries >= 0 && entries < batch.entriesAhead))
    room.setShort();
  return room.isShort();
}

// A path in the report, between its brackets: "[in/sub]", "<out/sub>".
std::string bracketed(char open, const std::string& path, char close) {
  std::string text(1, open);
  text += printableName(path);
  text += close;
  return text;
}

// The directory's entries, read once for its files and its subdirectories.
// A listing that could not be had or ended early is reported on standard
// error, once per directory: standard output keeps its form, and a log
// still shows every subtree that was skipped. A listing that failed for
// want of descriptors waits until the files in flight are done (and have
// closed theirs) and is tried once more, so that it fails only where a run
// of one worker would. (A file system refusing a write to a file in flight
// meanwhile is taken for the same: it only costs the wait.)
DirectoryListing listSource(Batch& batch, const std::string& path, const Level& dir) {
  OrderedReport& report = batch.report;
  DirectoryListing listing;
  std::string failure = dir.failure;
  for (int attempt = 0; attempt < 2 && dir.dir; ++attempt) {
    bool ranShort = false;
    {
      // Not while a file runs alone: it may need every descriptor there is.
      const GateTurn turn(batch.run.turns, false);
      const ShortageWatch watch;
      (void)listDirectoryIn(*dir.dir, listing, &failure);
      ranShort = !failure.empty() && watch.ranShort();
    }
    if (!ranShort) break;
    report.waitUntilAtMost(0);
  }
  if (!failure.empty())
    report.add(std::cerr, bracketed('<', path, '>') + " Cannot be listed: " + failure + ".");
  return listing;
}

// Hands the files of src's listing that match pattern to the workers, each
// with its line's place in the report; the program's own temporaries (a
// leftover of an interrupted run is no recording) are no source.
int convertFiles(Batch& batch, const std::string& indent, const Level& src, const Level& dest,
                 bool inPlace, const std::string& pattern, const std::vector<std::string>& names,
                 const Descent& descent) {
  std::set<FileIdentity> taken;
  int count = 0;
  for (const std::string& name : names) {
    if (!matchesPattern(name, pattern) || isTemporaryName(name)) continue;
    const EntryStatus entry = entryStatusIn(*src.dir, name);
    if (mustSkipFile(*src.dir, name, entry, inPlace, taken, batch.run.written, descent)) continue;
    batch.report.waitUntilAtMost(roomIsShort(batch, *dest.dir) ? 0 : batch.window);
    const std::uint64_t place = batch.report.reserve(std::cout);
    // A file written where no listing can reach it (a destination apart
    // from the source) can never come back as a source: only files written
    // where the listings wait need remembering.
    FileTask task{
        name, src.dir, dest.dir, entry.regular, batch.listingsWait, batch.run.room.nextOrder()};
    // Its turn at the room is taken as it is chosen: a file chosen after it
    // claims after it, however long its worker is kept from running.
    const std::uint64_t order = task.order;
    batch.spread.add(
        dest.dir.get(),
        [&batch, place, indent, task]() mutable {
          batch.report.complete(place, indent + convertFile(batch.run, std::move(task)));
        },
        [&batch, order] { batch.run.room.begin(order); });
    // One run per file queued; which file it runs is the spread's choice.
    batch.run.pool.submit([&batch] { batch.spread.runOne(batch.run.room.isShort()); });
    ++count;
  }
  return count;
}

// Runs open (which opens or makes one directory of the walk, true when it
// did) and, when it failed for want of descriptors or of room, waits for the
// files in flight to give theirs back and runs it once more: a directory
// fails to open or to be made only where a run of one worker would fail too.
template <class Open>
void openRetrying(Batch& batch, Open&& open) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool ranShort = false;
    {
      const GateTurn turn(batch.run.turns, false);
      const ShortageWatch watch;
      ranShort = !open() && watch.ranShort();
    }
    if (!ranShort) return;
    batch.report.waitUntilAtMost(0);
  }
}

int walkTree(Batch& batch, const WalkJob& job, int depth, const std::string& srcPath,
             const std::string& destPath, const Level& src, const Level& dest, Descent& descent) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  batch.report.add(std::cout, indent + bracketed('[', srcPath, ']'));
  if (!dest.dir) {
    batch.report.add(std::cout, indent + bracketed('<', destPath, '>') + " Failed to create.");
    return 0;
  }
  const bool inPlace = src.dir && src.dir->identity == dest.dir->identity;
  // A directory this walk made holds no leftover; in place, the source's
  // listing serves the sweep too.
  if (!inPlace && !dest.madeNow) removeStaleTemporaries(*dest.dir);
  descent.writtenDirs.insert(dest.dir->identity);

  // Once files may be written where the walk still lists, a listing waits
  // for the files in flight, so it sees what a one-at-a-time run would see.
  // The folder's own files, written after its one listing, only replace
  // entries that are no directory: its subdirectories stay as listed.
  if (!batch.listingsWait && dest.insideSource) batch.listingsWait = true;
  if (batch.listingsWait) batch.report.waitUntilAtMost(0);
  const DirectoryListing listing = listSource(batch, srcPath, src);
  if (inPlace) removeStaleTemporariesAmong(*dest.dir, listing.files);
  int count = convertFiles(batch, indent, src, dest, inPlace, job.pattern, listing.files, descent);
  if (!job.descend || !src.dir) return count;

  descent.openDirs.insert(src.dir->identity);
  for (const std::string& name : listing.dirs) {
    if (batch.fewDescriptors || roomIsShort(batch, *dest.dir)) batch.report.waitUntilAtMost(0);
    batch.spread.waitUntilAtMost(batch.folders - 1);
    Level subSource;
    Level subDest;
    if (inPlace) {
      // One entry is both: it is judged as a destination.
      openRetrying(batch, [&] {
        subDest = openDestination(dest, name, true, descent);
        return subDest.dir != nullptr;
      });
      subSource = subDest;
      if (mustPassOver(subSource, descent)) continue;
    } else {
      openRetrying(batch, [&] {
        subSource = Level{};
        auto handle = std::make_shared<DirectoryHandle>();
        bool viaLink = false;
        if (!openSubdirectory(*src.dir, name, *handle, viaLink, &subSource.failure)) return false;
        subSource.dir = handle;
        place(subSource, src, viaLink, descent);
        return true;
      });
      if (mustPassOver(subSource, descent)) continue;
      openRetrying(batch, [&] {
        subDest = openDestination(dest, name, false, descent);
        return subDest.dir != nullptr;
      });
    }
    count += walkTree(batch, job, depth + 1, joinPath(srcPath, name), joinPath(destPath, name),
                      subSource, subDest, descent);
  }
  descent.openDirs.erase(src.dir->identity);
  return count;
}

}  // namespace

int convertTree(const WalkJob& job, int depth, const std::string& srcDir,
                const std::string& destDir) {
  const MemoryLimits limits = processMemoryLimits();
  const std::int64_t budgetBytes =
      job.memoryBudget > 0 ? job.memoryBudget : std::min(limits.usable, limits.ceiling) / 2;
  MemoryBudget budget(budgetBytes, limits.ceiling);
  TurnGate turns;
  RoomClaims room;
  WorkPool pool;
  pool.start(job.workers);
  OrderedReport report;
  WrittenFiles written;

  // The directories named on the command line are taken as given, links
  // followed; the destination and every level missing above it is made.
  Level src;
  auto srcHandle = std::make_shared<DirectoryHandle>();
  if (openDirectory(srcDir, *srcHandle, &src.failure)) src.dir = srcHandle;
  Level dest;
  auto destHandle = std::make_shared<DirectoryHandle>();
  if (openOrMakeDirectory(destDir, *destHandle)) dest.dir = destHandle;

  Descent descent;
  if (src.dir) descent.topSource = src.dir->identity;
  if (dest.dir) descent.topDest = dest.dir->identity;
  descent.destHoldsSource = src.dir && dest.dir && isWithin(*src.dir, descent.topDest);
  src.insideSource = true;
  src.insideDest = descent.destHoldsSource;
  dest.insideDest = true;
  dest.insideSource = src.dir && dest.dir && isWithin(*dest.dir, descent.topSource);

  constexpr int kLinesPerWorker = 256;
  constexpr int kFoldersPerWorker = 2;
  Batch batch{{job.target, budget, pool, written, turns, room},
              report,
              static_cast<std::size_t>(std::max(256, kLinesPerWorker * pool.workerCount())),
              static_cast<std::size_t>(kFoldersPerWorker * pool.workerCount()),
              descent.destHoldsSource};
  RunStatus status;
  if (job.statusLine) status.show(batch.run, report, job.statusPace);
  // Per worker: a source, a temporary and its lock, the directories of its
  // folders in flight, and a few to spare.
  constexpr long kDescriptorsPerWorker = 8 + 2 * kFoldersPerWorker;
  constexpr long kDescriptorsBeside = 64;  // the walk's own, the streams, the libraries
  batch.fewDescriptors =
      openFileLimit() < kDescriptorsBeside + kDescriptorsPerWorker * pool.workerCount();
  batch.entriesAhead = static_cast<std::int64_t>(batch.window + batch.folders) +
                       2 * static_cast<std::int64_t>(pool.workerCount());
  batch.roomRefusalsAtStart = roomShortages();
  const int count = walkTree(batch, job, depth, srcDir, destDir, src, dest, descent);
  // Runs what is queued and joins the workers, so every line is out and
  // nothing touches the report or the budget after this.
  pool.stop();
  status.stop();
  return count;
}
