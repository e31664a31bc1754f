// WaveData::convert: decides whether the converter takes the pair, opens it,
// sizes and allocates the output, drives the remaining stages in their
// fixed order and installs the result only when every stage passed. With
// workers, a long file is converted in the converter's pieces on all of
// them at once.
#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <vector>

#include "convert/pcm_conversion.h"
#include "sound/output_capacity.h"
#include "sound/wave_data.h"

namespace {

// Seeds the dither from the source's fingerprint, its pieces spread over
// the workers (each worker taking the next piece not yet taken) and
// combined in piece order, so the seed is the one a single thread computes.
// Without memory for the pieces' fingerprints, this thread computes them
// alone.
void seedOnWorkers(const PcmConversion& stream, PcmBuffers& buffers, const PieceRunner& workers) {
  const std::uint64_t printPieces = sourceFingerprintPieces(stream, buffers);
  if (printPieces < 2) {
    seedDitherFromSource(stream, buffers);
    return;
  }
  std::atomic<std::uint64_t> next{0};
  std::vector<std::uint64_t> fingerprints;
  std::vector<std::function<void()>> jobs;
  try {
    fingerprints.resize(printPieces);
    const auto helpers =
        std::min<std::uint64_t>(printPieces, static_cast<std::uint64_t>(workers.width));
    for (std::uint64_t j = 0; j < helpers; ++j) {
      jobs.emplace_back([&] {
        for (std::uint64_t k = next++; k < printPieces; k = next++)
          fingerprints[k] = sourceFingerprintPiece(stream, buffers, k);
      });
    }
  } catch (const std::bad_alloc&) {
    seedDitherFromSource(stream, buffers);
    return;
  }
  workers(jobs);
  seedDither(stream, buffers, fingerprints.data());
}

// Runs the conversion in its pieces, each worker taking the next piece not
// yet taken. The pieces are fixed by the formats and each gives exactly its
// bytes of one whole pass, so the output is the same for any number of
// workers. A worker that cannot have its working state leaves the pieces
// to the others; when none could, the conversion runs in one pass with the
// stream's own, as it would on one worker.
bool convertInPieces(const PcmConversion& stream, PcmWork& own, PcmBuffers& buffers,
                     const PieceRunner& workers, std::uint64_t pieces) {
  seedOnWorkers(stream, buffers, workers);
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> refused{false};
  const auto helpers = std::min<std::uint64_t>(pieces, static_cast<std::uint64_t>(workers.width));
  std::vector<std::function<void()>> jobs;
  try {
    for (std::uint64_t j = 0; j < helpers; ++j) {
      jobs.emplace_back([&] {
        const PcmWorkHandle work = openPieceWork(stream);
        if (!work) return;
        for (std::uint64_t piece = next++; piece < pieces && !refused; piece = next++)
          if (!convertPiece(stream, *work, buffers, piece)) refused = true;
      });
    }
  } catch (const std::bad_alloc&) {
    return runConversion(stream, own, buffers);
  }
  workers(jobs);
  if (refused) return false;
  if (next.load() < pieces) return runConversion(stream, own, buffers);
  buffers.destinationUsed = conversionOutputBytes(stream, buffers.sourceBytes);
  return true;
}

}  // namespace

WaveResult WaveData::convert(const SoundFormat& target) {
  return convert(target, PieceRunner{});
}

WaveResult WaveData::convert(const SoundFormat& target, const PieceRunner& workers) {
  // Support is decided before anything is allocated: a pair that is refused
  // costs no memory, however large an output it would have asked for.
  if (!conversionSupported(format, target)) return WR_ACM_OPEN_ERROR;
  const PcmConversionHandle opened = openConversion(format, target);
  if (!opened) return WR_OUT_OF_MEMORY;
  const PcmConversion& stream = *opened;
  const PcmWorkHandle work = openPieceWork(stream);
  if (!work) return WR_OUT_OF_MEMORY;

  // An output beyond a WAV file's 32-bit sizes is refused by the convert
  // stage before it does any work, so no buffer is set aside for it.
  std::uint64_t capacity = outputCapacity(dataSize, format, target);
  if (conversionOutputBytes(stream, dataSize) > kLargestPcmData) capacity = 0;
  std::unique_ptr<std::uint8_t[]> output(
      new (std::nothrow) std::uint8_t[capacity == 0 ? 1 : static_cast<std::size_t>(capacity)]);
  if (!output) return WR_OUT_OF_MEMORY;

  PcmBuffers buffers;
  buffers.source = data.get();
  buffers.sourceBytes = dataSize;
  buffers.destination = output.get();
  buffers.destinationCapacity = capacity;

  WaveResult result = WR_OKAY;
  if (!prepareConversion(stream, buffers)) {
    result = WR_ACM_PREPARATION_ERROR;
  } else {
    const std::uint64_t pieces = conversionPieceCount(stream, buffers);
    const bool converted = workers.width > 1 && pieces > 1
                               ? convertInPieces(stream, *work, buffers, workers, pieces)
                               : runConversion(stream, *work, buffers);
    if (!converted || buffers.destinationUsed > kLargestPcmData) result = WR_ACM_CONVERT_ERROR;
    unprepareConversion(stream, buffers);
  }
  if (result != WR_OKAY) return result;

  const auto produced = static_cast<std::uint32_t>(buffers.destinationUsed);
  reset();
  format = target;
  dataSize = produced;
  data = std::move(output);
  return WR_OKAY;
}
