#include "walk/convert_file.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "convert/pcm_conversion.h"
#include "platform/printable_name.h"
#include "platform/process_limits.h"
#include "sound/output_capacity.h"
#include "sound/wave_file_convert.h"
#include "walk/shortage_watch.h"

namespace {

// The converter's own working memory per job and its share of the filter
// caches, beside the piece buffers: a few MiB at most (see pcm_conversion.h).
constexpr std::int64_t kConverterBytes = 8 << 20;
// Beside a conversion's samples, what its file may take on the destination:
// the header, the last block, the blocks that map the others, its entry.
constexpr std::uint64_t kFileSystemBytes = 64 << 10;

struct Attempt {
  WaveResult result = WR_OKAY;
  std::string format;      // the source format's description, once loaded
  bool wantsRoom = false;  // its claim on the destination was refused
};

// Converts the file with its pieces spread over at most width workers.
Attempt tryFile(const FileRun& run, const FileTask& task, bool alone, int width, bool& wasAlone,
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
  source.file.readCount = progress.reads();
  attempt.result = openWaveSource(*task.sourceDir, task.name, source);
  if (attempt.result != WR_OKAY) {
    wasAlone = true;  // it stopped before its buffers: it competed for nothing
    return attempt;
  }
  progress.sized(source.file.length, sourceBytesToRead(source));
  attempt.format = describeFormat(source.format);
  // Alone, nothing else is written meanwhile: whatever is left is its own.
  RoomClaim claim(run.room);
  const std::uint64_t most =
      mostOutputBytes(source.dataSize, source.format, run.target) + kFileSystemBytes;
  if (!alone && !claim.take(*task.destDir, most, task.order, run.turns)) {
    attempt.wantsRoom = true;
    return attempt;
  }
  SaveOptions options;
  options.source = {source.file.permissions, source.file.owner, source.file.group};
  options.writtenCount = progress.writes();
  if (task.remember)
    options.beforeRename = [&run](const FileIdentity& identity) { run.written.remember(identity); };
  WorkPool& pool = run.pool;
  const PieceRunner pieces{
      [&pool](std::vector<std::function<void()>>& jobs) { pool.runPieces(jobs); }, width};
  attempt.result =
      convertWaveFile(source, run.target, *task.destDir, task.name, options, pieces, takeBudget);
  // A file that stopped before its buffers took no share; it did not
  // compete for memory.
  wasAlone = !share.taken() || share.alone();
  return attempt;
}

}  // namespace

std::string convertFile(const FileRun& run, FileTask&& task) {
  // The name as the report prints it; the task keeps the bytes to open.
  const std::string name = printableName(task.name);
  FileProgress progress(run.progress);
  // Every file before it that started claims its room first, or runs
  // alone first where refused: as in a run of one, whatever the timing.
  const RoomTurn order(run.room, task.order);
  if (!task.regular) return name + " " + resultText(WR_FILE_OPEN_ERROR);
  Attempt attempt;
  int width = run.pool.workerCount();
  for (bool alone : {false, true}) {
    // Alone, no other file is even started: every descriptor the run may
    // have, the room left on the disk and all of the budget are this
    // file's, as in a run of one. Its turn at the room comes first, outside
    // the gate, so that the file before it can still enter.
    if (alone) run.room.waitForTurn(task.order);
    const GateTurn turn(run.turns, alone);
    bool wasAlone = false;
    const ShortageWatch watch;
    if (alone) progress.startOver();
    try {
      attempt = tryFile(run, task, alone, width, wasAlone, progress);
    } catch (const std::bad_alloc&) {
      attempt = {WR_OUT_OF_MEMORY, {}};
    }
    // Out of memory with buffers for several workers: alone it asks for
    // one worker's, as a run of one would.
    const bool memory = attempt.result == WR_OUT_OF_MEMORY && (!wasAlone || width > 1);
    if (alone || (attempt.result == WR_OKAY && !attempt.wantsRoom) ||
        (!memory && !attempt.wantsRoom && !watch.ranShort())) {
      // The directories go while the turn lasts: a file that waits to be
      // alone finds every descriptor but the walk's own free.
      task.sourceDir.reset();
      task.destDir.reset();
      break;
    }
    if (memory) {
      width = 1;
      // The filter designs kept for later files (up to a few MiB per
      // cache) go back too: alone, the file designs what it needs afresh,
      // to the same bits, from all the memory there is.
      forgetFilterDesigns();
    }
    // Only a file refused room keeps the files after it waiting.
    if (!attempt.wantsRoom) run.room.settle(task.order);
  }
  if (attempt.format.empty()) return name + " " + resultText(attempt.result);
  return name + " " + attempt.format + " " + resultText(attempt.result);
}
