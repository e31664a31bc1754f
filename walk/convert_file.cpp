#include "walk/convert_file.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "convert/pcm_stream.h"
#include "platform/printable_name.h"
#include "platform/process_limits.h"
#include "sound/output_capacity.h"
#include "sound/wave_data.h"

namespace {

// The converter's own working memory and its share of the filter caches,
// beside the two whole-file buffers: a few MiB at most (see pcm_stream.h).
constexpr std::int64_t kConverterBytes = 8 << 20;

struct Attempt {
  WaveResult result = WR_OKAY;
  std::string format;  // the source format's description, once loaded
};

// The most memory the file's road takes at once, for the budget's
// ceiling: the samples and the output side by side while converting, then
// the output and as much page cache as it is copied into while saving. An
// output is allocated only for a pair the converter takes and a WAV file
// can hold (a tenth of headroom in the capacity beyond that).
std::int64_t peakBytes(std::uint32_t dataSize, const SoundFormat& format,
                       const SoundFormat& target) {
  const std::uint64_t output = outputCapacity(dataSize, format, target);
  std::int64_t converting = std::int64_t{dataSize} + kConverterBytes;
  if (!conversionSupported(format, target) || output > kLargestPcmData / 10 * 11) return converting;
  const auto outputBytes = static_cast<std::int64_t>(output);
  return std::max(converting + outputBytes, 2 * outputBytes);
}

Attempt tryFile(const FileRun& run, const FileTask& task, bool alone, bool& wasAlone,
                FileProgress& progress) {
  BudgetShare share(run.budget);
  const BufferGate takeBudget = [&](std::uint32_t dataSize, const SoundFormat& format) {
    if (!run.budget.fits(peakBytes(dataSize, format, run.target))) return false;
    const std::int64_t output = outputCapacity(dataSize, format, run.target);
    share.take(std::int64_t{dataSize} + output + kConverterBytes, alone);
    return true;
  };
  Attempt attempt;
  WaveData wave;
  SaveOptions options;
  attempt.result =
      wave.load(*task.sourceDir, task.name, takeBudget, &run.pool, &options.newFileMode);
  // A file that stopped before its samples took no share; it did not
  // compete for memory.
  wasAlone = !share.taken() || share.alone();
  if (attempt.result != WR_OKAY) return attempt;
  progress.read(wave.dataSize);
  attempt.format = describeFormat(wave.getFormat());
  attempt.result = wave.convert(run.target, &run.pool);
  if (task.remember)
    options.beforeRename = [&run](const FileIdentity& identity) { run.written.remember(identity); };
  if (attempt.result == WR_OKAY) attempt.result = wave.save(*task.destDir, task.name, options);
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
