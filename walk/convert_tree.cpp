#include "walk/convert_tree.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_budget.h"
#include "platform/work_pool.h"
#include "walk/convert_file.h"
#include "walk/ordered_report.h"

namespace {

// What a descent must not enter again: the run's own destination tree (when
// it lies inside the source, walking it would convert the fresh output once
// more, one level deeper each time; a link into it would do the same) and
// the directories it is already in (a link back up would never end). A
// destination that holds the whole source (an in-place run, or a source
// below its destination) is no such trap: every directory of the source
// is inside it and each is still walked once.
struct Descent {
  const std::string& topDest;
  bool destHoldsSource;
  std::vector<std::string> openDirs;
};

bool mustPassOver(const std::string& dir, const Descent& descent) {
  if (!descent.destHoldsSource && isSameOrInside(dir, descent.topDest)) return true;
  for (const std::string& open : descent.openDirs)
    if (isSameEntity(dir, open)) return true;
  return false;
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
  std::string topSource;
};

int convertFiles(Batch& batch, const std::string& indent, const std::string& srcDir,
                 const std::string& destDir, const std::string& pattern) {
  if (!batch.listingsWait && isSameOrInside(destDir, batch.topSource)) batch.listingsWait = true;
  if (batch.listingsWait) batch.report.waitUntilAtMost(0);
  std::vector<std::string> files;
  (void)listFiles(srcDir, pattern, files);

  int count = 0;
  for (const std::string& name : files) {
    batch.report.waitUntilAtMost(batch.window);
    const std::uint64_t place = batch.report.reserve(std::cout);
    batch.run.pool.submit([&batch, place, indent, name, source = joinPath(srcDir, name),
                           destination = joinPath(destDir, name)] {
      batch.report.complete(place, indent + convertFile(batch.run, name, source, destination));
    });
    ++count;
  }
  return count;
}

int walkTree(Batch& batch, const WalkJob& job, int depth, const std::string& srcDir,
             const std::string& destDir, Descent& descent) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  batch.report.add(std::cout, indent + "[" + srcDir + "]");
  if (!ensureDirectory(withTrailingSeparator(destDir))) {
    batch.report.add(std::cout, indent + "<" + destDir + "> Failed to create.");
    return 0;
  }

  int count = convertFiles(batch, indent, srcDir, destDir, job.pattern);
  if (!job.descend) return count;

  std::vector<std::string> dirs;
  (void)listDirectories(srcDir, "*", dirs);
  descent.openDirs.push_back(srcDir);
  for (const std::string& name : dirs) {
    const std::string subSource = joinPath(srcDir, name);
    if (mustPassOver(subSource, descent)) continue;
    count += walkTree(batch, job, depth + 1, subSource, joinPath(destDir, name), descent);
  }
  descent.openDirs.pop_back();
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
  const bool destHoldsSource = isSameOrInside(srcDir, destDir);
  Batch batch{{job.target, budget, pool},
              report,
              static_cast<std::size_t>(std::max(256, 16 * pool.workerCount())),
              destHoldsSource,
              srcDir};
  Descent descent{destDir, destHoldsSource, {}};
  const int count = walkTree(batch, job, depth, srcDir, destDir, descent);
  // Runs what is queued and joins the workers, so every line is out and
  // nothing touches the report or the budget after this.
  pool.stop();
  return count;
}
