#include "convert/pcm_conversion.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "convert/fft_lowpass.h"
#include "convert/filter_design.h"
#include "convert/kernels/kernel_dispatch.h"
#include "convert/pcm_conversion_state.h"
#include "convert/polyphase_table.h"
#include "convert/precision.h"

namespace {

// Largest rate ratio either way.
constexpr std::uint64_t kLargestRatio = 256;

bool supportedDepth(std::uint32_t bits) {
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The channel bound lets the arrays of kMaxChannels pointers be indexed by channel without further
// checks; the nonzero rate keeps the gcd and both rate factors nonzero, as they are divided by.
bool supportedFormat(const PcmFormat& format) {
  return supportedDepth(format.bits) && format.channels >= 1 && format.channels <= kMaxChannels &&
         format.samplingRate >= 1;
}

// Exact because every supported depth is a multiple of 8: 24-bit stereo gives 3 * 2 = 6. Signed,
// since the frame positions it multiplies are signed.
std::int64_t frameBytes(const PcmFormat& format) {
  return static_cast<std::int64_t>(format.bits / 8) * format.channels;
}

// Decides the computed path's kernels and plan; sets nothing aside.
template <typename T>
bool planComputed(PcmConversion& conversion, ComputedStage<T>& stage) {
  const ChannelRoute& route = conversion.route;
  stage.decode = selectDecoder<T>(conversion.source.bits);
  stage.encode =
      selectEncoder<T>(conversion.target.bits,
                       ditherShapeFor(conversion.target.bits, conversion.target.samplingRate));
  for (int c = 0; c < route.targetChannels; ++c)
    if (route.planeOfTarget[c] == route.planes) stage.undithered |= 1u << c;
  stage.resamples = conversion.source.samplingRate != conversion.target.samplingRate;
  if (stage.resamples)
    stage.plan = planRateChange(conversion.source.samplingRate, conversion.target.samplingRate,
                                conversion.target.bits);
  return stage.decode != nullptr && stage.encode != nullptr;
}

// Calls op(stage, computedWork) with the conversion's computed decisions and
// work's state of the same precision (set up empty when work holds none
// yet): the one place the two precisions meet.
template <typename Op>
bool withComputed(const PcmConversion& conversion, PcmWork& work, Op&& op) {
  return std::visit(
      [&]<typename T>(const ComputedStage<T>& stage) {
        auto* computed = std::get_if<ComputedWork<T>>(&work.computed);
        if (computed == nullptr) computed = &work.computed.template emplace<ComputedWork<T>>();
        return op(stage, *computed);
      },
      conversion.computed);
}

template <typename T>
bool openComputedWork(const PcmConversion& conversion, const ComputedStage<T>& stage,
                      ComputedWork<T>& work) {
  const ChannelRoute& route = conversion.route;
  const std::size_t planes = static_cast<std::size_t>(route.sourceChannels) +
                             2 * static_cast<std::size_t>(route.planes) + 1;
  try {
    work.planes.assign(planes * kPcmSliceFrames, T(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return !stage.resamples || openRateChain(work.chain, stage.plan, route.planes);
}

// The dither's block layout for a source of sourceFrames whole frames.
DitherBlockRule blockRule(const PcmConversion& conversion, std::uint64_t sourceFrames) {
  const auto formatWord = [](const PcmFormat& f) {
    return static_cast<std::uint64_t>(f.samplingRate) << 16 |
           static_cast<std::uint64_t>(f.bits) << 8 | f.channels;
  };
  return ditherBlockRule(conversion.upFactor, conversion.downFactor,
                         static_cast<std::uint64_t>(frameBytes(conversion.source)), sourceFrames,
                         formatWord(conversion.source), formatWord(conversion.target));
}

bool openWork(const PcmConversion& conversion, PcmWork& work) {
  switch (conversion.path) {
    case PCM_COPY:
      return true;
    case PCM_EXACT:
      try {
        work.exactPlanes.assign(
            static_cast<std::size_t>((conversion.route.planes + 1) * kPcmSliceFrames), 0);
      } catch (const std::bad_alloc&) {
        return false;
      }
      return true;
    case PCM_COMPUTED:
      if (conversion.target.bits < 24 && !work.dither.reserve(conversionPieceFrames(conversion),
                                                              blockRule(conversion, 0).blockFrames))
        return false;
      return withComputed(conversion, work, [&](const auto& stage, auto& computed) {
        return openComputedWork(conversion, stage, computed);
      });
  }
  return false;
}

// Source planes, mixed planes (which are the source planes when nothing is
// mixed), output planes and the silent plane, laid over work.planes.
template <typename T>
struct StagePlanes {
  T* source[kMaxChannels] = {};
  T* mixed[kMaxChannels] = {};
  T* output[kMaxChannels] = {};
  const T* target[kMaxChannels] = {};  // what each target channel encodes from
};

// The pointer advances through every block, used or not, so the silent plane ends up last, where
// openComputedWork left room for it. With two source channels and one plane the offsets are 0 and
// 2048 for source, 4096 mixed, 6144 output, 8192 silent. Skipped steps become aliases: without
// mixing, plane c is source channel c, and without resampling the output is the mixed plane, so no
// samples are copied between them.
template <typename T>
StagePlanes<T> layPlanes(const ChannelRoute& route, bool resamples, ComputedWork<T>& work) {
  StagePlanes<T> p;
  T* next = work.planes.data();
  for (int c = 0; c < route.sourceChannels; ++c, next += kPcmSliceFrames) p.source[c] = next;
  for (int c = 0; c < route.planes; ++c, next += kPcmSliceFrames)
    p.mixed[c] = route.mixes ? next : p.source[c];
  for (int c = 0; c < route.planes; ++c, next += kPcmSliceFrames)
    p.output[c] = resamples ? next : p.mixed[c];
  std::fill_n(next, kPcmSliceFrames, T(0));
  for (int c = 0; c < route.targetChannels; ++c) {
    const int plane = route.planeOfTarget[c];
    p.target[c] = plane == route.planes ? next : p.output[plane];
  }
  return p;
}

// The source bytes [offset, offset + bytes); null when the fetch cannot
// give them.
const std::uint8_t* sourceAt(const PcmBuffers& buffers, std::int64_t offset, std::int64_t bytes) {
  return buffers.fetch(buffers.fetchContext, static_cast<std::uint64_t>(offset),
                       static_cast<std::uint64_t>(bytes));
}

// Where output byte `offset` goes: into the destination, whose first byte
// is output byte destinationOffset.
std::uint8_t* destinationAt(const PcmBuffers& buffers, std::int64_t offset) {
  // For a whole destination destinationOffset is 0. A piece that starts at output byte 286720 with
  // a buffer of its own sets it to 286720, so that its first byte lands at index 0.
  return buffers.destination + (static_cast<std::uint64_t>(offset) - buffers.destinationOffset);
}

// Decodes into the source planes and mixes into `mixed` (which are the
// source planes when nothing is mixed).
template <typename T>
void decodeSlice(const PcmConversion& conversion, const ComputedStage<T>& stage,
                 const StagePlanes<T>& p, const std::uint8_t* src, std::int64_t frames,
                 T* const* mixed) {
  const ChannelRoute& route = conversion.route;
  stage.decode(src, route.sourceChannels, frames, route.mixes ? p.source : mixed);
  if (route.mixes) mixChannels(route, p.source, frames, mixed);
}

// Makes sure block's key is known: the bytes of the block not yet read by
// the piece are fetched (a slice at a time, from where the blocks stand,
// so that a reader's buffer only moves forward) and added.
bool haveBlockKey(const PcmConversion& conversion, const PcmBuffers& buffers, DitherBlocks& blocks,
                  std::uint64_t block) {
  const auto slice = static_cast<std::uint64_t>(kPcmSliceFrames * frameBytes(conversion.source));
  while (!blocks.has(block)) {
    if (blocks.done()) return false;
    const std::uint64_t at = blocks.nextByte();
    const std::uint64_t bytes = std::min(slice, blocks.blockEnd() - at);
    const std::uint8_t* src = buffers.fetch(buffers.fetchContext, at, bytes);
    if (src == nullptr) return false;
    blocks.add(at, src, bytes);
  }
  return true;
}

// Before a piece's first read, at source byte readStart: the bytes of its
// first blocks that lie before it (only when the piece's cut falls inside
// a block).
bool readBlocksBefore(const PcmConversion& conversion, const PcmBuffers& buffers,
                      DitherBlocks& blocks, std::uint64_t readStart) {
  const auto slice = static_cast<std::uint64_t>(kPcmSliceFrames * frameBytes(conversion.source));
  while (!blocks.done() && blocks.nextByte() < readStart) {
    const std::uint64_t at = blocks.nextByte();
    const std::uint64_t bytes = std::min({slice, blocks.blockEnd() - at, readStart - at});
    const std::uint8_t* src = buffers.fetch(buffers.fetchContext, at, bytes);
    if (src == nullptr) return false;
    blocks.add(at, src, bytes);
  }
  return true;
}

// Writes output frames from `firstFrame` on; every sample's dither is fixed
// by its index in the file (below 2^32 for any output that fits a WAV file)
// and by its block's key, so a slice is encoded in runs of one block each.
// Without blocks (no dither), in one run.
template <typename T>
bool encodeSlice(const PcmConversion& conversion, const ComputedStage<T>& stage,
                 const StagePlanes<T>& p, const PcmBuffers& buffers, DitherBlocks* blocks,
                 std::int64_t firstFrame, std::int64_t frames) {
  const int channels = conversion.route.targetChannels;
  const std::int64_t stride = frameBytes(conversion.target);
  if (blocks == nullptr) {
    stage.encode(p.target, channels, frames, static_cast<std::uint32_t>(firstFrame * channels),
                 stage.undithered, 0, destinationAt(buffers, firstFrame * stride));
    return true;
  }
  const auto blockFrames = static_cast<std::int64_t>(blocks->rule.blockFrames);
  for (std::int64_t k = firstFrame; k < firstFrame + frames;) {
    const std::int64_t block = k / blockFrames;
    const std::int64_t runEnd = std::min(firstFrame + frames, (block + 1) * blockFrames);
    if (!haveBlockKey(conversion, buffers, *blocks, static_cast<std::uint64_t>(block)))
      return false;
    const T* planes[kMaxChannels] = {};
    for (int c = 0; c < channels; ++c) planes[c] = p.target[c] + (k - firstFrame);
    stage.encode(planes, channels, runEnd - k, static_cast<std::uint32_t>(k * channels),
                 stage.undithered, blocks->key(static_cast<std::uint64_t>(block)),
                 destinationAt(buffers, k * stride));
    k = runEnd;
  }
  return true;
}

// Output frames [first, end) of a conversion of inFrames source frames.
struct FrameRange {
  // Stays the whole source's count even when first and end cover one piece, because the resampler
  // reads past the piece's own frames and has to know where the source really ends.
  std::int64_t inFrames = 0;
  std::int64_t first = 0;
  std::int64_t end = 0;
};

// Reads source bytes [offset, offset + bytes), which the piece's dither
// blocks (when it has them) see too: with the rest of the blocks they
// reach into, so that those are fingerprinted two at a time.
const std::uint8_t* readSource(const PcmBuffers& buffers, DitherBlocks* blocks, std::int64_t offset,
                               std::int64_t bytes) {
  if (blocks == nullptr) return sourceAt(buffers, offset, bytes);
  const auto from = static_cast<std::uint64_t>(offset);
  const std::uint64_t end = blocks->readEnd(from, from + static_cast<std::uint64_t>(bytes));
  const std::uint8_t* src = sourceAt(buffers, offset, static_cast<std::int64_t>(end - from));
  if (src != nullptr) blocks->add(from, src, end - from);
  return src;
}

template <typename T>
bool convertComputed(const PcmConversion& conversion, const ComputedStage<T>& stage,
                     ComputedWork<T>& work, const PcmBuffers& buffers, DitherBlocks* blocks,
                     const FrameRange& range) {
  const StagePlanes<T> p = layPlanes(conversion.route, stage.resamples, work);
  const std::int64_t inStride = frameBytes(conversion.source);
  RateChain<T>& chain = work.chain;
  std::int64_t fed = stage.resamples ? chain.start(range.first) : range.first;
  if (blocks != nullptr &&
      !readBlocksBefore(conversion, buffers, *blocks, static_cast<std::uint64_t>(fed * inStride)))
    return false;
  if (!stage.resamples) {
    for (std::int64_t done = range.first; done < range.end; done += kPcmSliceFrames) {
      const std::int64_t n = std::min(kPcmSliceFrames, range.end - done);
      const std::uint8_t* src = readSource(buffers, blocks, done * inStride, n * inStride);
      if (src == nullptr) return false;
      decodeSlice(conversion, stage, p, src, n, p.mixed);
      if (!encodeSlice(conversion, stage, p, buffers, blocks, done, n)) return false;
    }
    return true;
  }
  // The source decoded and mixed a slice at a time, straight into the
  // first stage's window, until its end; a source that cannot be fetched
  // ends the conversion with a failure.
  static_assert(kPcmSliceFrames <= kResamplerSlice);
  const auto read = [&](T* const* space) -> std::int64_t {
    if (fed >= range.inFrames) return 0;
    const std::int64_t m = std::min(kPcmSliceFrames, range.inFrames - fed);
    const std::uint8_t* src = readSource(buffers, blocks, fed * inStride, m * inStride);
    if (src == nullptr) return -1;
    decodeSlice(conversion, stage, p, src, m, space);
    fed += m;
    return m;
  };
  for (std::int64_t produced = range.first; produced < range.end;) {
    const std::int64_t n =
        chain.pull(p.output, std::min(kResamplerSlice, range.end - produced), read);
    if (n == 0) return false;
    if (!encodeSlice(conversion, stage, p, buffers, blocks, produced, n)) return false;
    produced += n;
  }
  return true;
}

bool convertExact(const PcmConversion& conversion, PcmWork& work, const PcmBuffers& buffers,
                  const FrameRange& range) {
  const ChannelRoute& route = conversion.route;
  const std::int64_t inStride = frameBytes(conversion.source);
  const std::int64_t outStride = frameBytes(conversion.target);
  const std::int64_t inSample = conversion.source.bits / 8;
  const std::int64_t outSample = conversion.target.bits / 8;
  std::int32_t* planes[kMaxChannels + 1] = {};
  for (int c = 0; c <= route.planes; ++c) planes[c] = work.exactPlanes.data() + c * kPcmSliceFrames;
  std::fill_n(planes[route.planes], kPcmSliceFrames, 0);
  for (std::int64_t done = range.first; done < range.end; done += kPcmSliceFrames) {
    const std::int64_t n = std::min(kPcmSliceFrames, range.end - done);
    const std::uint8_t* src = sourceAt(buffers, done * inStride, n * inStride);
    if (src == nullptr) return false;
    std::uint8_t* dst = destinationAt(buffers, done * outStride);
    for (int c = 0; c < route.planes; ++c)
      conversion.decodeExact(src + c * inSample, inStride, n, planes[c]);
    for (int c = 0; c < route.targetChannels; ++c)
      conversion.encodeExact(planes[route.planeOfTarget[c]], n, dst + c * outSample, outStride,
                             conversion.widenShift);
  }
  return true;
}

bool convertRange(const PcmConversion& conversion, PcmWork& work, const PcmBuffers& buffers,
                  DitherBlocks* blocks, const FrameRange& range) {
  if (range.first >= range.end) return true;
  switch (conversion.path) {
    case PCM_COPY: {
      const std::int64_t stride = frameBytes(conversion.target);
      // The source is fetched a slice at a time.
      for (std::int64_t done = range.first; done < range.end; done += kPcmSliceFrames) {
        const std::int64_t bytes = std::min(kPcmSliceFrames, range.end - done) * stride;
        const std::uint8_t* src = sourceAt(buffers, done * stride, bytes);
        if (src == nullptr) return false;
        std::memcpy(destinationAt(buffers, done * stride), src, static_cast<std::size_t>(bytes));
      }
      return true;
    }
    case PCM_EXACT:
      return convertExact(conversion, work, buffers, range);
    case PCM_COMPUTED:
      return withComputed(conversion, work, [&](const auto& stage, auto& computed) {
        return convertComputed(conversion, stage, computed, buffers, blocks, range);
      });
  }
  return false;
}

// True when some output sample of the conversion is dithered, and so needs the
// seed.
bool dithers(const PcmConversion& conversion) {
  return conversion.target.bits < 24 && conversion.path == PCM_COMPUTED;
}

// The whole conversion's frame counts, when its output fits a WAV file's
// sizes.
bool wholeRange(const PcmConversion& conversion, const PcmBuffers& buffers, FrameRange& range) {
  const std::uint64_t inFrames =
      buffers.sourceBytes / static_cast<std::uint64_t>(frameBytes(conversion.source));
  // Above 2^32 frames the input could not have come from a WAV file, and
  // the frame count arithmetic needs that bound.
  if (inFrames > 0xFFFFFFFFull) return false;
  const std::uint64_t outFrames =
      scaledFrameCount(inFrames, conversion.upFactor, conversion.downFactor);
  const auto outStride = static_cast<std::uint64_t>(frameBytes(conversion.target));
  if (outFrames > kLargestPcmData / outStride) return false;
  range.inFrames = static_cast<std::int64_t>(inFrames);
  range.first = 0;
  range.end = static_cast<std::int64_t>(outFrames);
  return true;
}

}  // namespace

// Only the remainder's share is rounded, so the split gives the true floor. 1000 frames at
// 160/147: 1000 / 147 = 6 gives 960, the remaining 118 give 18880 / 147 = 128, together 1088.
std::uint64_t scaledFrameCount(std::uint64_t frames, std::uint64_t upFactor,
                               std::uint64_t downFactor) {
  // frames * up / down = (frames / down) * up + (frames % down) * up / down,
  // where (frames % down) * up < 2^64 for 32-bit factors.
  return frames / downFactor * upFactor + frames % downFactor * upFactor / downFactor;
}

bool conversionSupported(const PcmFormat& source, const PcmFormat& target) {
  if (!supportedFormat(source) || !supportedFormat(target)) return false;
  // Widened to 64 bits because a 32-bit rate times 256 could wrap. A ratio of exactly 256 either
  // way still passes the comparison.
  const std::uint64_t sourceRate = source.samplingRate;
  const std::uint64_t targetRate = target.samplingRate;
  if (targetRate * kLargestRatio < sourceRate || sourceRate * kLargestRatio < targetRate)
    return false;
  // Planned only to learn whether the channel change is possible; openConversion plans it again
  // into the stream.
  ChannelRoute route;
  return planChannelRoute(route, source.channels, target.channels);
}

void PcmRelease::operator()(PcmConversion* conversion) const noexcept {
  delete conversion;
}

void PcmRelease::operator()(PcmWork* work) const noexcept {
  delete work;
}

std::uint64_t conversionOutputBytes(const PcmConversion& conversion, std::uint64_t sourceBytes) {
  const std::uint64_t frames =
      sourceBytes / static_cast<std::uint64_t>(frameBytes(conversion.source));
  return scaledFrameCount(frames, conversion.upFactor, conversion.downFactor) *
         static_cast<std::uint64_t>(frameBytes(conversion.target));
}

PcmConversionHandle openConversion(const PcmFormat& source, const PcmFormat& target,
                                   std::uint64_t pieceFrames) {
  if (!conversionSupported(source, target)) return {};
  PcmConversionHandle opened(new (std::nothrow) PcmConversion);
  if (!opened) return {};
  PcmConversion& conversion = *opened;
  const std::uint64_t sourceRate = source.samplingRate;
  const std::uint64_t targetRate = target.samplingRate;
  if (!planChannelRoute(conversion.route, source.channels, target.channels)) return {};
  conversion.source = source;
  conversion.target = target;
  const std::uint64_t divisor = std::gcd(sourceRate, targetRate);
  conversion.upFactor = targetRate / divisor;
  conversion.downFactor = sourceRate / divisor;
  conversion.pieceFrames = pieceFrames;

  bool ready = false;
  if (source == target) {
    conversion.path = PCM_COPY;
    ready = true;
  } else if (sourceRate == targetRate && !conversion.route.mixes && target.bits >= source.bits) {
    conversion.path = PCM_EXACT;
    conversion.decodeExact = selectExactDecoder(source.bits);
    conversion.encodeExact = selectExactEncoder(target.bits);
    conversion.widenShift = static_cast<int>(target.bits - source.bits);
    ready = conversion.decodeExact != nullptr && conversion.encodeExact != nullptr;
  } else {
    conversion.path = PCM_COMPUTED;
    if (computesInFloat(sourceRate, targetRate, target.bits))
      ready = planComputed(conversion, conversion.computed.emplace<ComputedStage<float>>());
    else
      ready = planComputed(conversion, conversion.computed.emplace<ComputedStage<double>>());
  }
  if (!ready) return {};
  return opened;
}

std::uint64_t conversionPieceFrames(const PcmConversion& conversion) {
  if (conversion.pieceFrames > 0) return conversion.pieceFrames;
  constexpr std::uint64_t kLeast = 1 << 16;
  const auto stride = static_cast<std::uint64_t>(frameBytes(conversion.target));
  const std::uint64_t frames = std::max(
      kLeast,
      std::min(kLeast * conversion.upFactor / conversion.downFactor, kLargestPieceBytes / stride));
  const auto slice = static_cast<std::uint64_t>(kPcmSliceFrames);
  return (frames + slice - 1) / slice * slice;
}

std::uint64_t conversionPieceCount(const PcmConversion& conversion, const PcmBuffers& buffers) {
  const std::uint64_t frames = conversionOutputBytes(conversion, buffers.sourceBytes) /
                               static_cast<std::uint64_t>(frameBytes(conversion.target));
  const std::uint64_t piece = conversionPieceFrames(conversion);
  return (frames + piece - 1) / piece;
}

PcmWorkHandle openPieceWork(const PcmConversion& conversion) {
  PcmWorkHandle work(new (std::nothrow) PcmWork);
  if (!work || !openWork(conversion, *work)) return {};
  return work;
}

bool convertPiece(const PcmConversion& conversion, PcmWork& work, const PcmBuffers& buffers,
                  std::uint64_t piece) {
  FrameRange range;
  if (!wholeRange(conversion, buffers, range)) return false;
  const std::uint64_t frames = conversionPieceFrames(conversion);
  const auto total = static_cast<std::uint64_t>(range.end);
  if (piece >= (total + frames - 1) / frames) return false;
  range.first = static_cast<std::int64_t>(piece * frames);
  range.end = static_cast<std::int64_t>(std::min(total, (piece + 1) * frames));
  DitherBlocks* blocks = nullptr;
  if (dithers(conversion)) {
    blocks = &work.dither;
    blocks->start(blockRule(conversion, static_cast<std::uint64_t>(range.inFrames)),
                  static_cast<std::uint64_t>(range.first), static_cast<std::uint64_t>(range.end));
  }
  return convertRange(conversion, work, buffers, blocks, range);
}

PcmSpan pieceOutputSpan(const PcmConversion& conversion, std::uint64_t sourceBytes,
                        std::uint64_t piece) {
  const auto stride = static_cast<std::uint64_t>(frameBytes(conversion.target));
  const std::uint64_t total = conversionOutputBytes(conversion, sourceBytes);
  const std::uint64_t pieceBytes = conversionPieceFrames(conversion) * stride;
  if (piece >= (total + pieceBytes - 1) / pieceBytes) return {};
  const std::uint64_t offset = piece * pieceBytes;
  return {offset, std::min(pieceBytes, total - offset)};
}

std::uint64_t pieceSourceBytes(const PcmConversion& conversion) {
  const std::uint64_t frames =
      (conversionPieceFrames(conversion) * conversion.downFactor + conversion.upFactor - 1) /
      conversion.upFactor;
  return frames * static_cast<std::uint64_t>(frameBytes(conversion.source));
}

std::uint64_t largestFetchBytes(const PcmConversion& conversion) {
  // A slice, and with dither as much as two blocks more (readSource).
  const auto slice = static_cast<std::uint64_t>(kPcmSliceFrames * frameBytes(conversion.source));
  return dithers(conversion) ? slice + 2 * largestBlockBytes(blockRule(conversion, 0)) : slice;
}

void forgetFilterDesigns() {
  forgetPolyphaseTables();
  forgetLowpassSpectra();
}
