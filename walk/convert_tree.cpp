#include "walk/convert_tree.h"

#include <iostream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/line_output.h"
#include "sound/wave_data.h"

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

int convertFiles(const WalkJob& job, const std::string& indent, const std::string& srcDir,
                 const std::string& destDir) {
  std::vector<std::string> files;
  (void)listFiles(srcDir, job.pattern, files);

  WaveData wave;
  int count = 0;
  for (const std::string& name : files) {
    const std::string source = joinPath(srcDir, name);
    // Opening a FIFO or a device for reading can wait forever; such an
    // entry is reported as a file that cannot be opened.
    WaveResult result = isRegularFile(source) ? wave.load(source) : WR_FILE_OPEN_ERROR;
    if (result != WR_OKAY) {
      writeLine(std::cout, indent + name + " " + resultText(result));
    } else {
      // The first half goes out before the conversion, which may take a
      // while; the line is flushed once it is complete.
      std::cout << indent << name << ' ' << describeFormat(wave.getFormat()) << ' ';
      result = wave.convert(job.target);
      if (result == WR_OKAY) result = wave.save(joinPath(destDir, name));
      writeLine(std::cout, resultText(result));
    }
    wave.reset();
    ++count;
  }
  return count;
}

int walkTree(const WalkJob& job, int depth, const std::string& srcDir, const std::string& destDir,
             Descent& descent) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  writeLine(std::cout, indent + "[" + srcDir + "]");
  if (!ensureDirectory(withTrailingSeparator(destDir))) {
    writeLine(std::cout, indent + "<" + destDir + "> Failed to create.");
    return 0;
  }

  int count = convertFiles(job, indent, srcDir, destDir);
  if (!job.descend) return count;

  std::vector<std::string> dirs;
  (void)listDirectories(srcDir, "*", dirs);
  descent.openDirs.push_back(srcDir);
  for (const std::string& name : dirs) {
    const std::string subSource = joinPath(srcDir, name);
    if (mustPassOver(subSource, descent)) continue;
    count += walkTree(job, depth + 1, subSource, joinPath(destDir, name), descent);
  }
  descent.openDirs.pop_back();
  return count;
}

}  // namespace

int convertTree(const WalkJob& job, int depth, const std::string& srcDir,
                const std::string& destDir) {
  Descent descent{destDir, isSameOrInside(srcDir, destDir), {}};
  return walkTree(job, depth, srcDir, destDir, descent);
}
