// convertWaveFile: the converter's pieces driven over the source file and
// the destination's temporary. Each job (one per thread at most) owns a
// reader with its buffer, an output buffer and the converter's working
// state, all set aside before the temporary is created, and takes the
// next piece not yet taken until none is left. Piece 0 carries the header
// in front of its samples, so a small file is written in one call.
#include "sound/wave_file_convert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "convert/pcm_conversion.h"
#include "sound/output_capacity.h"
#include "sound/wave_writer_impl.h"

namespace {

// A piece's reads cover its own source span and the priming before it; a
// read that starts a piece asks for this many of the converter's slices
// past the span's end too, so the filters' reach beyond it seldom costs
// another call.
constexpr std::uint64_t kReachSlices = 4;
// Samples up to this size are read whole, in one call, and every piece
// and fingerprint piece is served from them: a short file's source is then
// copied from the file once, not once for the seed and again for the
// pieces.
constexpr std::uint64_t kHeldBytes = 8 << 20;
// No reader's buffer is larger, however long a piece's source span: past
// it, a piece reads in more calls.
constexpr std::uint64_t kLargestRead = 8 << 20;

// One job's view of the source: a buffer holding the last span read.
struct SpanReader {
  const WaveSource* source = nullptr;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint64_t capacity = 0;
  std::uint64_t start = 0;  // data offset of buffer[0]
  std::uint64_t size = 0;   // bytes of buffer that hold the source
  // A read asks for the bytes up to here at least (the current piece's
  // expected end), when the buffer holds them.
  std::uint64_t until = 0;
  bool failed = false;
};

const std::uint8_t* fetchSpan(void* context, std::uint64_t offset, std::uint64_t bytes) {
  auto& reader = *static_cast<SpanReader*>(context);
  const WaveSource& source = *reader.source;
  if (offset + bytes > source.dataSize) {
    reader.failed = true;
    return nullptr;
  }
  if (!source.held.empty()) return source.held.data() + offset;
  if (offset >= reader.start && offset + bytes <= reader.start + reader.size)
    return reader.buffer.get() + (offset - reader.start);
  const std::uint64_t wanted =
      std::min({reader.capacity, std::max(bytes, reader.until > offset ? reader.until - offset : 0),
                source.dataSize - offset});
  if (bytes > wanted) {
    reader.failed = true;
    return nullptr;
  }
  const std::size_t got = source.file.readAt(source.dataOffset + offset, reader.buffer.get(),
                                             static_cast<std::size_t>(wanted));
  reader.start = offset;
  reader.size = got;
  if (got < bytes) {
    reader.failed = true;
    return nullptr;
  }
  return reader.buffer.get();
}

// What one job owns.
struct PieceJob {
  SpanReader reader;
  std::unique_ptr<std::uint8_t[]> output;  // the header's room, then a piece's bytes
  PcmWorkHandle work;
};

// Runs job(j) for each of `count` jobs through pieces; one job runs on
// this thread.
template <class Job>
void runJobs(const PieceRunner& pieces, std::size_t count, const Job& job) {
  if (count == 1) {
    job(0);
    return;
  }
  std::vector<std::function<void()>> jobs;
  jobs.reserve(count);
  for (std::size_t j = 0; j < count; ++j) jobs.emplace_back([&job, j] { job(j); });
  pieces(jobs);
}

}  // namespace

WaveResult convertWaveFile(WaveSource& source, const SoundFormat& target,
                           const DirectoryHandle& dir, const std::string& name,
                           const SaveOptions& options, const PieceRunner& pieces,
                           const PieceMemoryGate& gate) {
  using wave_detail::kHeaderSize;
  // Support is decided before anything is set aside or created.
  if (!conversionSupported(source.format, target)) return WR_ACM_OPEN_ERROR;
  const PcmConversionHandle opened = openConversion(source.format, target);
  if (!opened) return WR_OUT_OF_MEMORY;
  const PcmConversion& stream = *opened;
  const std::uint64_t outputBytes = conversionOutputBytes(stream, source.dataSize);
  if (outputBytes > kLargestPcmData ||
      outputBytes > outputCapacity(source.dataSize, source.format, target))
    return WR_ACM_CONVERT_ERROR;

  PcmBuffers shared;
  shared.sourceBytes = source.dataSize;
  shared.destinationCapacity = outputBytes;
  shared.fetch = fetchSpan;
  if (!prepareConversion(stream, shared)) return WR_ACM_PREPARATION_ERROR;

  const std::uint64_t pieceCount = conversionPieceCount(stream, shared);
  const std::uint64_t printPieces = sourceFingerprintPieces(stream, shared);
  const auto width = static_cast<std::uint64_t>(std::max(1, pieces.width));
  // Samples read whole are converted on this thread alone: a few MiB
  // convert in less time than handing pieces to other threads takes, and
  // those threads have files of their own.
  const bool small = source.dataSize <= kHeldBytes;
  const std::size_t jobCount = static_cast<std::size_t>(
      std::max<std::uint64_t>(1, small ? 1 : std::min(width, std::max(pieceCount, printPieces))));
  const std::uint64_t spanBytes = pieceSourceBytes(stream);
  const std::uint64_t reachBytes = kReachSlices * static_cast<std::uint64_t>(kPcmSliceFrames) *
                                   (source.format.bits / 8) * source.format.channels;
  // A buffer never larger than the samples, nor than a piece's span with
  // its reach (bounded), nor smaller than the largest single fetch.
  const std::uint64_t readBytes =
      source.held.empty()
          ? std::min<std::uint64_t>(
                source.dataSize,
                std::max(largestFetchBytes(stream), std::min(kLargestRead, spanBytes + reachBytes)))
          : 0;
  const std::uint64_t outBytes = kHeaderSize + pieceOutputSpan(stream, source.dataSize, 0).bytes;
  const bool hold = source.held.empty() && small;
  const std::uint64_t heldBytes = hold ? source.dataSize : 0;
  if (gate && !gate(heldBytes + jobCount * ((hold ? 0 : readBytes) + outBytes)))
    return WR_OUT_OF_MEMORY;
  if (hold) {
    try {
      source.held.resize(source.dataSize);
    } catch (const std::bad_alloc&) {
      return WR_OUT_OF_MEMORY;
    }
    if (source.file.readAt(source.dataOffset, source.held.data(), source.dataSize) !=
        source.dataSize)
      return WR_IO_ERROR;
  }
  std::vector<PieceJob> jobs(jobCount);
  for (PieceJob& job : jobs) {
    job.reader.source = &source;
    job.reader.capacity = source.held.empty() ? readBytes : 0;
    job.reader.buffer.reset(new (std::nothrow)
                                std::uint8_t[std::max<std::uint64_t>(1, job.reader.capacity)]);
    job.output.reset(new (std::nothrow) std::uint8_t[outBytes]);
    job.work = openPieceWork(stream);
    if (!job.reader.buffer || !job.output || !job.work) return WR_OUT_OF_MEMORY;
  }

  wave_detail::SystemFiles files(dir, options);
  wave_detail::StagedSave<wave_detail::SystemFiles> save(files);
  if (const WaveResult begun = save.begin(name); begun != WR_OKAY) return begun;

  // The dither's seed, from the fingerprints of the whole source's pieces.
  if (printPieces > 0) {
    std::vector<std::uint64_t> prints(printPieces);
    std::atomic<std::uint64_t> next{0};
    runJobs(pieces, std::min<std::size_t>(jobCount, printPieces), [&](std::size_t j) {
      PcmBuffers view = shared;
      view.fetchContext = &jobs[j].reader;
      jobs[j].reader.until = 0;
      for (std::uint64_t k = next++; k < printPieces && !jobs[j].reader.failed; k = next++)
        prints[k] = sourceFingerprintPiece(stream, view, k);
    });
    for (const PieceJob& job : jobs)
      if (job.reader.failed) return WR_IO_ERROR;
    seedDither(stream, shared, prints.data());
  }

  WaveData headerOf;
  headerOf.format = target;
  headerOf.dataSize = static_cast<std::uint32_t>(outputBytes);
  const std::array<std::uint8_t, kHeaderSize> header = wave_detail::canonicalHeader(headerOf);
  std::atomic<std::uint64_t> next{0};
  std::atomic<bool> stopped{false};
  std::atomic<bool> refused{false};
  std::atomic<bool> unwritten{false};
  runJobs(pieces, std::min<std::size_t>(jobCount, std::max<std::uint64_t>(pieceCount, 1)),
          [&](std::size_t j) {
            PieceJob& job = jobs[j];
            PcmBuffers view = shared;
            view.fetchContext = &job.reader;
            view.destination = job.output.get() + kHeaderSize;
            if (pieceCount == 0 && j == 0 && !save.writeAt(0, header.data(), kHeaderSize))
              unwritten = true;
            for (std::uint64_t piece = next++; piece < pieceCount && !stopped; piece = next++) {
              const PcmSpan span = pieceOutputSpan(stream, source.dataSize, piece);
              view.destinationOffset = span.offset;
              job.reader.until =
                  std::min<std::uint64_t>(source.dataSize, (piece + 1) * spanBytes + reachBytes);
              if (!convertPiece(stream, *job.work, view, piece)) {
                refused = true;
                stopped = true;
                break;
              }
              std::uint64_t at = kHeaderSize + span.offset;
              const std::uint8_t* from = view.destination;
              std::uint64_t count = span.bytes;
              if (piece == 0) {
                // The header goes in front of the first piece's samples.
                std::copy(header.begin(), header.end(), job.output.get());
                at = 0;
                from = job.output.get();
                count += kHeaderSize;
              }
              if (!save.writeAt(at, from, static_cast<std::size_t>(count))) {
                unwritten = true;
                stopped = true;
                break;
              }
            }
          });
  for (const PieceJob& job : jobs)
    if (job.reader.failed) return WR_IO_ERROR;
  if (unwritten) return WR_IO_ERROR;
  if (refused) return WR_ACM_CONVERT_ERROR;
  // Replacing the source itself must not find it open (Windows).
  source.file.close();
  return save.finish();
}
