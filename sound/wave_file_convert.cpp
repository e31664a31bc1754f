// convertWaveFile in its steps: the converter opened and the output's size
// checked, the plan, the budget's share, the samples read whole where the
// plan says so, every job's buffers set aside, the temporary created, the
// pieces converted and written (each reading its own span of the source
// once, its dither keyed from those bytes), then the publish. Each step returns a result and the
// first failure ends the file (the steps' order is the order of their results in
// wave_file_convert.h); the steps that threads share name one result by
// strongerFailure (file_conversion_plan.h).
#include "sound/wave_file_convert.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include "convert/pcm_conversion.h"
#include "sound/file_conversion_plan.h"
#include "sound/output_capacity.h"
#include "sound/wave_writer_impl.h"

namespace {

using wave_detail::kHeaderSize;
using Save = wave_detail::StagedSave<wave_detail::SystemFiles>;

// One job's view of the source: a buffer holding the last span read.
struct SpanReader {
  const WaveSource* source = nullptr;
  const std::uint8_t* whole = nullptr;  // all of the samples, when they are at hand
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
  if (reader.whole != nullptr) return reader.whole + offset;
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

// What one job owns: a reader with its buffer, an output buffer and the
// converter's working state.
struct PieceJob {
  SpanReader reader;
  std::unique_ptr<std::uint8_t[]> output;  // the header's room, then a piece's bytes
  PcmWorkHandle work;
  WaveResult failure = WR_OKAY;
};

// Everything the steps share.
struct FileConversion {
  FileConversion(WaveSource& from, const PieceRunner& with) : source(from), runner(with) {}

  WaveSource& source;
  const PieceRunner& runner;
  PcmConversionHandle conversion;
  PcmBuffers shared;  // the fetch; each job views it with its own context
  // The samples read whole, when the plan says so (left uninitialised until
  // read: a fill before the read would only cost time).
  std::unique_ptr<std::uint8_t[]> whole;
  std::uint64_t outputBytes = 0;
  std::uint64_t pieces = 0;
  std::uint64_t pieceSpanBytes = 0;
  FilePlan plan;
  std::vector<PieceJob> jobs;
};

// The pair's support, the converter's state, then an output beyond a WAV
// file's sizes or the converter's capacity.
WaveResult openConverter(FileConversion& c, const SoundFormat& target,
                         const FileConversionLimits& limits) {
  const SoundFormat& format = c.source.format;
  // Support is decided before anything is set aside or created.
  if (!conversionSupported(format, target)) return WR_ACM_OPEN_ERROR;
  c.conversion = openConversion(format, target, limits.pieceFrames);
  if (!c.conversion) return WR_OUT_OF_MEMORY;
  c.outputBytes = conversionOutputBytes(*c.conversion, c.source.dataSize);
  if (c.outputBytes > kLargestPcmData ||
      c.outputBytes > outputCapacity(c.source.dataSize, format, target))
    return WR_ACM_CONVERT_ERROR;
  // A file converted on one thread gains nothing from pieces, each of
  // which primes the filters afresh: its whole output is one piece where
  // that fits one piece's bound (the bytes are the same for any cut).
  const std::uint64_t frameBytes = static_cast<std::uint64_t>(target.bits / 8) * target.channels;
  const std::uint64_t slice = kPcmSliceFrames;
  const std::uint64_t wholeFrames = (c.outputBytes / frameBytes + slice - 1) / slice * slice;
  if (limits.pieceFrames == 0 && convertedOnOneThread(c.source.dataSize, limits) &&
      c.outputBytes <= kLargestPieceBytes && wholeFrames > conversionPieceFrames(*c.conversion)) {
    c.conversion = openConversion(format, target, wholeFrames);
    if (!c.conversion) return WR_OUT_OF_MEMORY;
  }
  c.shared.sourceBytes = c.source.dataSize;
  c.shared.fetch = fetchSpan;
  c.pieces = conversionPieceCount(*c.conversion, c.shared);
  c.pieceSpanBytes = pieceSourceBytes(*c.conversion);
  return WR_OKAY;
}

FilePlanInputs planInputs(const FileConversion& c) {
  FilePlanInputs in;
  in.dataSize = c.source.dataSize;
  in.sourceFrameBytes =
      static_cast<std::uint64_t>(c.source.format.bits / 8) * c.source.format.channels;
  in.heldAlready = !c.source.held.empty();
  in.width = c.runner.width;
  in.pieces = c.pieces;
  in.pieceSpanBytes = c.pieceSpanBytes;
  in.largestFetch = largestFetchBytes(*c.conversion);
  in.largestPieceBytes = pieceOutputSpan(*c.conversion, c.source.dataSize, 0).bytes;
  return in;
}

// The samples read whole, in one call, when the plan says so.
WaveResult readWhole(FileConversion& c) {
  if (!c.plan.readWhole) return WR_OKAY;
  const WaveSource& source = c.source;
  c.whole.reset(new (std::nothrow) std::uint8_t[std::max<std::uint64_t>(1, source.dataSize)]);
  if (!c.whole) return WR_OUT_OF_MEMORY;
  if (source.file.readAt(source.dataOffset, c.whole.get(), source.dataSize) != source.dataSize)
    return WR_IO_ERROR;
  return WR_OKAY;
}

// Every job's buffers and working state, before any file is made.
WaveResult setAsideJobs(FileConversion& c) {
  c.jobs = std::vector<PieceJob>(c.plan.jobs);
  const std::uint8_t* whole = c.source.held.empty() ? c.whole.get() : c.source.held.data();
  for (PieceJob& job : c.jobs) {
    job.reader.source = &c.source;
    job.reader.whole = whole;
    job.reader.capacity = whole == nullptr ? c.plan.readBytes : 0;
    job.reader.buffer.reset(new (std::nothrow)
                                std::uint8_t[std::max<std::uint64_t>(1, job.reader.capacity)]);
    job.output.reset(new (std::nothrow) std::uint8_t[c.plan.outputBytes]);
    job.work = openPieceWork(*c.conversion);
    if (!job.reader.buffer || !job.output || !job.work) return WR_OUT_OF_MEMORY;
  }
  return WR_OKAY;
}

// The result of a step the jobs shared, by strongerFailure.
WaveResult jobsResult(const FileConversion& c) {
  WaveResult result = WR_OKAY;
  for (const PieceJob& job : c.jobs) result = strongerFailure(result, job.failure);
  return result;
}

// The source of a piece some job takes about one round of pieces from
// now, asked of the disk before it is read: with the source read once, a
// file not in the cache would otherwise keep every job waiting on its own
// reads in turn.
void willReadLater(const FileConversion& c, std::uint64_t piece) {
  if (!c.source.held.empty() || c.whole || piece >= c.pieces) return;
  const std::uint64_t begin = piece * c.pieceSpanBytes;
  if (begin >= c.source.dataSize) return;
  const std::uint64_t end =
      std::min<std::uint64_t>(c.source.dataSize, begin + c.pieceSpanBytes + c.plan.reachBytes);
  c.source.file.willRead(c.source.dataOffset + begin, end - begin);
}

// Every piece converted and written at its offset; piece 0 carries the
// header in front of its samples, so a small file is written in one call.
// Without pieces (no output), the header alone.
WaveResult convertPieces(FileConversion& c, const SoundFormat& target, Save& save) {
  const std::array<std::uint8_t, kHeaderSize> header =
      wave_detail::canonicalHeader(target, static_cast<std::uint32_t>(c.outputBytes));
  if (c.pieces == 0) return save.writeAt(0, header.data(), kHeaderSize) ? WR_OKAY : WR_IO_ERROR;
  (void)takePieces(c.runner, c.jobs.size(), c.pieces, [&](std::size_t j, std::uint64_t piece) {
    PieceJob& job = c.jobs[j];
    PcmBuffers view = c.shared;
    view.fetchContext = &job.reader;
    view.destination = job.output.get() + kHeaderSize;
    const PcmSpan span = pieceOutputSpan(*c.conversion, c.source.dataSize, piece);
    view.destinationOffset = span.offset;
    job.reader.until = std::min<std::uint64_t>(c.source.dataSize,
                                               (piece + 1) * c.pieceSpanBytes + c.plan.reachBytes);
    willReadLater(c, piece + c.jobs.size());
    if (!convertPiece(*c.conversion, *job.work, view, piece)) {
      job.failure = job.reader.failed ? WR_IO_ERROR : WR_ACM_CONVERT_ERROR;
      return false;
    }
    std::uint64_t at = kHeaderSize + span.offset;
    const std::uint8_t* from = view.destination;
    std::uint64_t count = span.bytes;
    if (piece == 0) {
      std::copy(header.begin(), header.end(), job.output.get());
      at = 0;
      from = job.output.get();
      count += kHeaderSize;
    }
    if (save.writeAt(at, from, static_cast<std::size_t>(count))) return true;
    job.failure = WR_IO_ERROR;
    return false;
  });
  return jobsResult(c);
}

// Before a conversion is published: a source rewritten in place while it
// was read (the same file, another length or newer times) gave bytes of no
// one version of it, which no name may lead to.
WaveResult sourceStillAsRead(const WaveSource& source) {
  return source.file.unchangedSinceOpened() ? WR_OKAY : WR_IO_ERROR;
}

// Every byte is written and the source is as it was read: the source
// closed (replacing the source itself must not find it open, on Windows),
// then the temporary made durable as the target needs and given its name.
WaveResult publish(FileConversion& c, Save& save) {
  if (const WaveResult asRead = sourceStillAsRead(c.source); asRead != WR_OKAY) return asRead;
  c.source.file.close();
  return save.finish();
}

}  // namespace

std::uint64_t sourceBytesToRead(const WaveSource& source) {
  return source.held.empty() ? source.dataSize : 0;
}

WaveResult convertWaveFile(WaveSource& source, const SoundFormat& target,
                           const DirectoryHandle& dir, const std::string& name,
                           const SaveOptions& options, const PieceRunner& pieces,
                           const PieceMemoryGate& gate, const FileConversionLimits& limits) {
  FileConversion c(source, pieces);
  if (const WaveResult opened = openConverter(c, target, limits); opened != WR_OKAY) return opened;
  c.plan = planFileConversion(planInputs(c), limits);
  if (gate && !gate(c.plan.budgetBytes)) return WR_OUT_OF_MEMORY;
  if (const WaveResult read = readWhole(c); read != WR_OKAY) return read;
  if (const WaveResult setAside = setAsideJobs(c); setAside != WR_OKAY) return setAside;

  wave_detail::SystemFiles files(dir, options);
  Save save(files);
  if (const WaveResult begun = save.begin(name); begun != WR_OKAY) return begun;
  if (const WaveResult converted = convertPieces(c, target, save); converted != WR_OKAY)
    return converted;
  return publish(c, save);
}
