#include "walk/convert_tree.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/file_system.h"
#include "platform/memory_budget.h"
#include "platform/printable_name.h"
#include "platform/work_pool.h"
#include "walk/convert_file.h"
#include "walk/ordered_report.h"
#include "walk/written_files.h"

namespace {

// What the walk must hold whatever links the trees contain: no directory is
// walked twice on one descent path (a link back up would never end), no
// file this run wrote is read by this run (it would be converted twice),
// and the destination tree is entered only where it is the source tree
// itself (an in-place run, or the source's own part of a destination that
// holds it). Everything is compared by identity, links resolved.
struct Descent {
  std::string topSource;
  std::string topDest;
  // The top destination is or holds the top source: inside it, only the
  // source's own part may be walked.
  bool destHoldsSource = false;
  std::vector<FileIdentity> openDirs;  // the directories of the current descent path
  std::set<FileIdentity> writtenDirs;  // every destination directory made or written into
};

bool isOpen(const FileIdentity& dir, const Descent& descent) {
  return std::find(descent.openDirs.begin(), descent.openDirs.end(), dir) != descent.openDirs.end();
}

// True when path, links resolved, lies in the destination tree outside the
// part of it that is the source tree.
bool inForeignDestination(const std::string& path, const Descent& descent) {
  if (!isSameOrInside(path, descent.topDest)) return false;
  return !(descent.destHoldsSource && isSameOrInside(path, descent.topSource));
}

// True when the subdirectory dir must not be walked.
bool mustPassOver(const std::string& dir, const Descent& descent) {
  FileIdentity identity;
  // A directory whose identity cannot be had cannot be listed either; its
  // walk reports that.
  if (!fileIdentity(dir, identity)) return false;
  if (isOpen(identity, descent) || descent.writtenDirs.count(identity) != 0) return true;
  return inForeignDestination(dir, descent);
}

// True when the file entry source must not be read: it leads to a file
// this run wrote, to a file that an earlier name of the same in-place
// directory already took (its save replaces what both names lead to), or
// through a link into the destination.
bool mustSkipFile(const std::string& source, const EntryStatus& entry, bool inPlace,
                  std::set<FileIdentity>& taken, WrittenFiles& written, const Descent& descent) {
  // A plain entry lies in its directory, which the walk already found fit;
  // a link is judged by the directory it leads into, which exists even when
  // the file there is still being written.
  if (entry.link && inForeignDestination(parentPath(linkTarget(source)), descent)) return true;
  if (!entry.identified) return false;  // reported when it fails to open
  if (written.holds(entry.identity)) return true;
  return inPlace && !taken.insert(entry.identity).second;
}

// The files in flight and the order their lines go out in.
struct Batch {
  FileRun run;
  OrderedReport& report;
  // Files handed to the workers whose lines are not written yet, at most:
  // a line that waits for a slow file before it costs only its text.
  std::size_t window = 0;
  // Set once files may be written where the walk still has to list: the
  // destination holds the source, or a destination directory (through a
  // link) lies inside the source. Every listing then waits for the files in
  // flight, so it sees what a one-at-a-time run would see.
  bool listingsWait = false;
};

// A path in the report, between its brackets: "[in/sub]", "<out/sub>".
std::string bracketed(char open, const std::string& path, char close) {
  std::string text(1, open);
  text += printableName(path);
  text += close;
  return text;
}

// The directory's entries of one kind, without the program's own
// temporaries (a leftover of an interrupted run is no recording). A listing
// that could not be had or ended early is reported on standard error, once
// per directory: standard output keeps its form, and a log still shows every
// subtree that was skipped.
std::vector<std::string> listSource(OrderedReport& report, const std::string& dir,
                                    const std::string& pattern, bool directories, bool& reported) {
  std::vector<std::string> names;
  std::string failure;
  if (directories)
    (void)listDirectories(dir, pattern, names, &failure);
  else
    (void)listFiles(dir, pattern, names, &failure);
  if (!failure.empty() && !reported) {
    report.add(std::cerr, bracketed('<', dir, '>') + " Cannot be listed: " + failure + ".");
    reported = true;
  }
  if (!directories)
    std::erase_if(names, [](const std::string& name) { return isTemporaryName(name); });
  return names;
}

int convertFiles(Batch& batch, const std::string& indent, const std::string& srcDir,
                 const std::string& destDir, const std::string& pattern, const Descent& descent,
                 bool& reported) {
  if (!batch.listingsWait && isSameOrInside(destDir, descent.topSource)) batch.listingsWait = true;
  if (batch.listingsWait) batch.report.waitUntilAtMost(0);
  const std::vector<std::string> files = listSource(batch.report, srcDir, pattern, false, reported);

  const bool inPlace = isSameEntity(srcDir, destDir);
  std::set<FileIdentity> taken;
  int count = 0;
  for (const std::string& name : files) {
    const std::string source = joinPath(srcDir, name);
    const EntryStatus entry = entryStatus(source);
    if (mustSkipFile(source, entry, inPlace, taken, batch.run.written, descent)) continue;
    batch.report.waitUntilAtMost(batch.window);
    const std::uint64_t place = batch.report.reserve(std::cout);
    // A file written where no listing can reach it (a destination apart
    // from the source) can never come back as a source: only files written
    // where the listings wait need remembering.
    const FileTask task{name, source, joinPath(destDir, name), entry.regular, batch.listingsWait};
    batch.run.pool.submit([&batch, place, indent, task] {
      batch.report.complete(place, indent + convertFile(batch.run, task));
    });
    ++count;
  }
  return count;
}

int walkTree(Batch& batch, const WalkJob& job, int depth, const std::string& srcDir,
             const std::string& destDir, Descent& descent) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  batch.report.add(std::cout, indent + bracketed('[', srcDir, ']'));
  if (!ensureDirectory(withTrailingSeparator(destDir))) {
    batch.report.add(std::cout, indent + bracketed('<', destDir, '>') + " Failed to create.");
    return 0;
  }
  FileIdentity made;
  if (fileIdentity(destDir, made)) descent.writtenDirs.insert(made);

  bool reported = false;
  int count = convertFiles(batch, indent, srcDir, destDir, job.pattern, descent, reported);
  if (!job.descend) return count;

  const std::vector<std::string> dirs = listSource(batch.report, srcDir, "*", true, reported);
  FileIdentity self;
  const bool known = fileIdentity(srcDir, self);
  if (known) descent.openDirs.push_back(self);
  for (const std::string& name : dirs) {
    const std::string subSource = joinPath(srcDir, name);
    if (mustPassOver(subSource, descent)) continue;
    count += walkTree(batch, job, depth + 1, subSource, joinPath(destDir, name), descent);
  }
  if (known) descent.openDirs.pop_back();
  return count;
}

}  // namespace

int convertTree(const WalkJob& job, int depth, const std::string& srcDir,
                const std::string& destDir) {
  const std::int64_t budgetBytes =
      job.memoryBudget > 0 ? job.memoryBudget : usableMemoryBytes() / 2;
  MemoryBudget budget(budgetBytes);
  WorkPool pool;
  pool.start(job.workers);
  OrderedReport report;
  WrittenFiles written;
  Descent descent;
  descent.topSource = srcDir;
  descent.topDest = destDir;
  descent.destHoldsSource = isSameOrInside(srcDir, destDir);
  Batch batch{{job.target, budget, pool, written},
              report,
              static_cast<std::size_t>(std::max(256, 16 * pool.workerCount())),
              descent.destHoldsSource};
  const int count = walkTree(batch, job, depth, srcDir, destDir, descent);
  // Runs what is queued and joins the workers, so every line is out and
  // nothing touches the report or the budget after this.
  pool.stop();
  return count;
}
