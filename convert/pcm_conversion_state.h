// What the converter keeps behind its face (pcm_conversion.h): the state
// of one open conversion, which openConversion decides once per file and
// nothing changes after, and the working state one thread converts pieces
// with. Private to convert/ (and its tests): the layers above hold both
// only through the handles the face gives out.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "convert/channel_mix.h"
#include "convert/dither_blocks.h"
#include "convert/pcm_format.h"
#include "convert/rate_chain.h"
#include "convert/rate_plan.h"
#include "convert/sample_codec.h"

// How a conversion is carried out, decided at open.
enum PcmPath {
  PCM_COPY,   // identical formats: the bytes as they are
  PCM_EXACT,  // same rate, no mixing, no narrowing: integer values moved and shifted
  // Anything else: in float or in double, as computesInFloat
  // (precision.h) decides at open (PcmConversion::computed).
  PCM_COMPUTED,
};

// What a computed conversion in precision T decided at open; read only
// once open.
template <typename T>
struct ComputedStage {
  DecodeFrames<T> decode = nullptr;
  EncodeFrames<T> encode = nullptr;
  std::uint32_t undithered = 0;  // target channels (bit c for channel c) that stay silent
  bool resamples = false;
  RatePlan plan;  // when resampling
};

// The working state of one computed conversion in one precision: the chain
// of resampler stages with its windows, and the planes decoded, mixed and
// resampled slices pass through.
template <typename T>
struct ComputedWork {
  RateChain<T> chain;
  // Source planes, mixed planes, output planes and one silent plane, each
  // kPcmSliceFrames long (kResamplerSlice is not larger).
  std::vector<T> planes;
};

// Everything a conversion writes to while it runs, apart from the
// destination: one per thread converting pieces (see convertPiece). Only
// what the conversion's path uses is set up.
struct PcmWork {
  std::vector<std::int32_t> exactPlanes;  // the exact path's planes and one silent plane
  // The computed path's, in the conversion's precision.
  std::variant<std::monostate, ComputedWork<float>, ComputedWork<double>> computed;
  DitherBlocks dither;  // the dither keys of the piece being converted, when it dithers
};

// floor(frames * upFactor / downFactor) without overflow for 32-bit
// factors and frames below 2^32: the output frame count of a conversion.
[[nodiscard]] std::uint64_t scaledFrameCount(std::uint64_t frames, std::uint64_t upFactor,
                                             std::uint64_t downFactor);

// The state of one open conversion: the two formats and what open chose.
struct PcmConversion {
  PcmFormat source{};
  PcmFormat target{};
  PcmPath path = PCM_COPY;
  ChannelRoute route;
  std::uint64_t upFactor = 1;     // target rate / gcd
  std::uint64_t downFactor = 1;   // source rate / gcd
  std::uint64_t pieceFrames = 0;  // conversionPieceFrames' cut, when not 0
  // Exact path.
  DecodeChannel<std::int32_t> decodeExact = nullptr;
  EncodeExactChannel encodeExact = nullptr;
  int widenShift = 0;
  // Computed path: its decisions in the precision computesInFloat chose.
  std::variant<ComputedStage<float>, ComputedStage<double>> computed;
};
