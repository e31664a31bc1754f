#include "walk/convert_file.h"

#include <cstdint>
#include <new>

#include "platform/printable_name.h"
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

Attempt tryFile(const FileRun& run, const FileTask& task, bool alone, bool& wasAlone) {
  BudgetShare share(run.budget);
  const BufferGate takeBudget = [&](std::uint32_t dataSize, const SoundFormat& format) {
    const std::int64_t output = outputCapacity(dataSize, format, run.target);
    share.take(std::int64_t{dataSize} + output + kConverterBytes, alone);
  };
  Attempt attempt;
  WaveData wave;
  attempt.result = wave.load(task.source, takeBudget, &run.pool);
  // A file that stopped before its samples took no share; it did not
  // compete for memory.
  wasAlone = !share.taken || share.alone;
  if (attempt.result != WR_OKAY) return attempt;
  attempt.format = describeFormat(wave.getFormat());
  attempt.result = wave.convert(run.target, &run.pool);
  if (attempt.result == WR_OKAY) attempt.result = wave.save(task.destination);
  if (attempt.result == WR_OKAY && task.remember) run.written.remember(task.destination);
  return attempt;
}

}  // namespace

std::string convertFile(const FileRun& run, const FileTask& task) {
  // The name as the report prints it; the task keeps the bytes to open.
  const std::string name = printableName(task.name);
  if (!task.regular) return name + " " + resultText(WR_FILE_OPEN_ERROR);
  Attempt attempt;
  for (bool alone : {false, true}) {
    bool wasAlone = false;
    try {
      attempt = tryFile(run, task, alone, wasAlone);
    } catch (const std::bad_alloc&) {
      attempt = {WR_OUT_OF_MEMORY, {}};
    }
    if (attempt.result != WR_OUT_OF_MEMORY || wasAlone) break;
  }
  if (attempt.format.empty()) return name + " " + resultText(attempt.result);
  return name + " " + attempt.format + " " + resultText(attempt.result);
}
