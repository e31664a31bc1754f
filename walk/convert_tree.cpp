#include "walk/convert_tree.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/file_system.h"
#include "platform/line_output.h"
#include "sound/wave_data.h"

namespace {

// What the walk must hold whatever links the trees contain: no directory is
// walked twice on one descent path (a link back up would never end), no
// file this run wrote is read by this run (it would be converted twice),
// and the destination tree is entered only where it is the source tree
// itself (an in-place run, or the source part of a destination that holds
// the source). Everything is compared by identity, links resolved.
struct Descent {
  std::string topSource;
  std::string topDest;
  // The top destination is or holds the top source: inside it, only the
  // source's own part may be walked.
  bool destHoldsSource = false;
  std::vector<FileIdentity> openDirs;   // the directories of the current descent path
  std::set<FileIdentity> writtenDirs;   // every destination directory made or written into
  std::set<FileIdentity> writtenFiles;  // every file this run has written
};

bool isOpen(const FileIdentity& dir, const Descent& descent) {
  return std::find(descent.openDirs.begin(), descent.openDirs.end(), dir) != descent.openDirs.end();
}

// True when the subdirectory dir (already known to be a directory) must not
// be walked.
bool mustPassOver(const std::string& dir, const Descent& descent) {
  FileIdentity identity;
  // A directory whose identity cannot be had cannot be listed either; its
  // walk reports that.
  if (!fileIdentity(dir, identity)) return false;
  if (isOpen(identity, descent) || descent.writtenDirs.count(identity) != 0) return true;
  if (!isSameOrInside(dir, descent.topDest)) return false;
  return !(descent.destHoldsSource && isSameOrInside(dir, descent.topSource));
}

// A file this run has written, reached again under another name (a link to
// it, or through a linked directory).
bool wroteThisRun(const std::string& path, const Descent& descent) {
  FileIdentity identity;
  return fileIdentity(path, identity) && descent.writtenFiles.count(identity) != 0;
}

void rememberWritten(const std::string& path, std::set<FileIdentity>& written) {
  FileIdentity identity;
  if (fileIdentity(path, identity)) written.insert(identity);
}

// The directory's entries of one kind, without the program's own
// temporaries (a leftover of an interrupted run is no recording). A listing
// that could not be had or ended early is reported on standard error, once
// per directory: standard output keeps its form, and a log still shows every
// subtree that was skipped.
std::vector<std::string> listSource(const std::string& dir, const std::string& pattern,
                                    bool directories, bool& reported) {
  std::vector<std::string> names;
  std::string failure;
  if (directories)
    (void)listDirectories(dir, pattern, names, &failure);
  else
    (void)listFiles(dir, pattern, names, &failure);
  if (!failure.empty() && !reported) {
    writeLine(std::cerr, "<" + dir + "> Cannot be listed: " + failure + ".");
    reported = true;
  }
  if (!directories)
    std::erase_if(names, [](const std::string& name) { return isTemporaryName(name); });
  return names;
}

int convertFiles(const WalkJob& job, const std::string& indent, const std::string& srcDir,
                 const std::string& destDir, Descent& descent, bool& reported) {
  const std::vector<std::string> files = listSource(srcDir, job.pattern, false, reported);

  WaveData wave;
  int count = 0;
  for (const std::string& name : files) {
    const std::string source = joinPath(srcDir, name);
    if (wroteThisRun(source, descent)) continue;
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
      const std::string dest = joinPath(destDir, name);
      if (result == WR_OKAY) result = wave.save(dest);
      if (result == WR_OKAY) rememberWritten(dest, descent.writtenFiles);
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
  rememberWritten(destDir, descent.writtenDirs);

  bool reported = false;
  int count = convertFiles(job, indent, srcDir, destDir, descent, reported);
  if (!job.descend) return count;

  const std::vector<std::string> dirs = listSource(srcDir, "*", true, reported);
  FileIdentity self;
  const bool known = fileIdentity(srcDir, self);
  if (known) descent.openDirs.push_back(self);
  for (const std::string& name : dirs) {
    const std::string subSource = joinPath(srcDir, name);
    if (mustPassOver(subSource, descent)) continue;
    count += walkTree(job, depth + 1, subSource, joinPath(destDir, name), descent);
  }
  if (known) descent.openDirs.pop_back();
  return count;
}

}  // namespace

int convertTree(const WalkJob& job, int depth, const std::string& srcDir,
                const std::string& destDir) {
  Descent descent;
  descent.topSource = srcDir;
  descent.topDest = destDir;
  descent.destHoldsSource = isSameOrInside(srcDir, destDir);
  return walkTree(job, depth, srcDir, destDir, descent);
}
