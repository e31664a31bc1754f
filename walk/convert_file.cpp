#include "walk/convert_file.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "convert/pcm_conversion.h"
#include "platform/printable_name.h"
#include "platform/process_limits.h"
#include "sound/wave_file_convert.h"

namespace {

// The converter's own working memory per job and its share of the filter
// caches, beside the piece buffers: a few MiB at most (see pcm_conversion.h).
constexpr std::int64_t kConverterBytes = 8 << 20;

struct Attempt {
  WaveResult result = WR_OKAY;
  std::string format;  // the source format's description, once loaded
};

Attempt tryFile(const FileRun& run, const FileTask& task, bool alone, bool& wasAlone,
                FileProgress& progress) {
  BudgetShare share(run.budget);
  const PieceMemoryGate takeBudget = [&](std::uint64_t bytes) {
    const std::int64_t peak = static_cast<std::int64_t>(bytes) + kConverterBytes;
    if (!run.budget.fits(peak)) return false;
    share.take(peak, alone);
    return true;
  };
  Attempt attempt;
  WaveSource source;
  attempt.result = openWaveSource(*task.sourceDir, task.name, source);
  if (attempt.result != WR_OKAY) {
    wasAlone = true;  // it stopped before its buffers: it competed for nothing
    return attempt;
  }
  progress.read(source.dataSize);
  attempt.format = describeFormat(source.format);
  SaveOptions options;
  options.newFileMode = source.file.permissions;
  if (task.remember)
    options.beforeRename = [&run](const FileIdentity& identity) { run.written.remember(identity); };
  WorkPool& pool = run.pool;
  const PieceRunner pieces{
      [&pool](std::vector<std::function<void()>>& jobs) { pool.runPieces(jobs); },
      pool.workerCount()};
  attempt.result =
      convertWaveFile(source, run.target, *task.destDir, task.name, options, pieces, takeBudget);
  // A file that stopped before its buffers took no share; it did not
  // compete for memory.
  wasAlone = !share.taken() || share.alone();
  return attempt;
}

}  // namespace

std::string convertFile(const FileRun& run, const FileTask& task) {
  // The name as the report prints it; the task keeps the bytes to open.
  const std::string name = printableName(task.name);
  FileProgress progress(run.progress);
  if (!task.regular) return name + " " + resultText(WR_FILE_OPEN_ERROR);
  Attempt attempt;
  for (bool alone : {false, true}) {
    // Alone, no other file is even started: every descriptor the run may
    // have and all of the budget are this file's, as in a run of one.
    const GateTurn turn(run.turns, alone);
    bool wasAlone = false;
    clearDescriptorShortage();
    try {
      attempt = tryFile(run, task, alone, wasAlone, progress);
    } catch (const std::bad_alloc&) {
      attempt = {WR_OUT_OF_MEMORY, {}};
    }
    if (alone || attempt.result == WR_OKAY) break;
    const bool memory = attempt.result == WR_OUT_OF_MEMORY && !wasAlone;
    if (!memory && !descriptorsRanShort()) break;
  }
  if (attempt.format.empty()) return name + " " + resultText(attempt.result);
  return name + " " + attempt.format + " " + resultText(attempt.result);
}
