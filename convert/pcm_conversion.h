// Our own PCM sample converter: its face, all that the layers above see of
// it. A conversion is opened for a pair of formats (openConversion, after
// conversionSupported); its state stays inside the converter, held through
// the handle open gives, as does the working state each thread converts
// pieces with (openPieceWork). The output is converted in pieces
// (convertPiece), each on its own and in any order, from a source fetched a
// span at a time, each keying its own dither from the bytes it reads. Each step that can fail
// returns false (or an empty handle); the file's conversion (sound/) maps the failures to its
// result codes. DESIGN.md in this folder describes the chain from input to output: its stages, its
// filters and its arithmetic.
//
// What the converter promises:
//  - Correct to the byte: exactly floor(frames * targetRate / sourceRate)
//    output frames, output k being the signal at time k / targetRate (no
//    filter delay, no lead-in, no lost tail); copies, widening and channel
//    duplication are exact; the same input always gives the same bytes.
//  - Clean: a linear-phase band-limited resampler that keeps everything but
//    the signal (aliases, images, its own rounding) under the floor the
//    target depth asks for, and is flat to 0.95 of the lower Nyquist
//    frequency; TPDF dither wherever computed samples are rounded to fewer
//    than 24 bits; saturation, never wrap-around.
//  - Fast and small: each piece is processed in slices, so working memory
//    stays within a few MiB per thread whatever the file's length; every
//    per-sample loop is chosen once per file, free of allocation, format
//    branches and indirect calls, and written for the compiler to
//    vectorise.
//
// Supported: integer PCM of 8, 16, 24 and 32 bits; 1 to 8 channels, kept,
// or changed from 1 to any count, from any count to 1 or 2, or from 2 to
// any count (mixed down or routed as channel_mix.h says); any rates from
// 1 Hz whose ratio (target / source) lies within 1/256 and 256.
#pragma once

#include <cstdint>
#include <memory>

#include "convert/pcm_format.h"

// One open conversion and one thread's working state for it, both known
// only inside the converter.
struct PcmConversion;
struct PcmWork;

// Gives back what openConversion and openPieceWork set aside.
struct PcmRelease {
  void operator()(PcmConversion* conversion) const noexcept;
  void operator()(PcmWork* work) const noexcept;
};
using PcmConversionHandle = std::unique_ptr<PcmConversion, PcmRelease>;
using PcmWorkHandle = std::unique_ptr<PcmWork, PcmRelease>;

// Gives the source's bytes [offset, offset + bytes) (offsets from the first
// data byte), valid until the next call with the same context; null when
// they cannot be had.
using PcmSourceFetch = const std::uint8_t* (*)(void* context, std::uint64_t offset,
                                               std::uint64_t bytes);

// The buffers of one conversion, whose source is never held whole: the
// pieces ask fetch for the spans they read, sourceBytes being the whole
// source's size. A piece writes into a
// destination of its own, whose first byte is output byte
// destinationOffset (pieceOutputSpan); a destination that holds the whole
// output has offset 0.
struct PcmBuffers {
  std::uint64_t sourceBytes = 0;
  PcmSourceFetch fetch = nullptr;
  void* fetchContext = nullptr;
  std::uint8_t* destination = nullptr;
  std::uint64_t destinationOffset = 0;
};

// The most data bytes a WAV file can state: its sizes are 32-bit, and the
// RIFF size adds the 36 bytes of the canonical header to the data's.
inline constexpr std::uint64_t kLargestPcmData = 0xFFFFFFFFull - 36;

// Frames decoded per slice; with the resampler's window this bounds the
// working memory.
inline constexpr std::int64_t kPcmSliceFrames = 2048;

// True when the converter can turn source into target. Decides from the
// two formats alone and sets nothing aside, so that a caller can refuse a
// pair before it allocates anything for it.
[[nodiscard]] bool conversionSupported(const PcmFormat& source, const PcmFormat& target);
// Opens a conversion from source to target. Empty when the pair is not
// supported (conversionSupported) or when memory for the conversion's
// state runs out; for a supported pair only the latter. The state is read
// only from then on, so any number of threads may use one conversion.
// pieceFrames, when not 0, cuts the output into pieces of that many frames
// instead of conversionPieceFrames' own: the bytes are the same for any
// cut, and the tests and fuzzers cut short sources into several pieces
// this way.
[[nodiscard]] PcmConversionHandle openConversion(const PcmFormat& source, const PcmFormat& target,
                                                 std::uint64_t pieceFrames = 0);
// Bytes a whole conversion of sourceBytes gives: floor(frames * targetRate /
// sourceRate) whole target frames, a trailing partial source frame ignored.
// Computed in 64 bits for any sourceBytes below 2^32 frames (the most a WAV
// file holds); convertPiece refuses more than kLargestPcmData.
[[nodiscard]] std::uint64_t conversionOutputBytes(const PcmConversion& conversion,
                                                  std::uint64_t sourceBytes);

// The dither. Each output sample's dither is keyed by the block of source
// frames it stands for (dither_blocks.h): a fingerprint of that block's
// bytes mixed with the two formats and the source's length, learnt by each
// piece from the bytes it reads. So the output stays a function of the
// input and the target alone, two files mixed later add their dither
// noise as independent noise wherever their samples differ, and no pass
// over the source precedes the pieces.

// A conversion in pieces, for running one file on several threads.
//
// The output is cut into pieces of conversionPieceFrames output frames (the
// last one shorter): a size fixed by the two formats alone, never by how
// many threads there are. convertPiece converts one piece on its own: it
// starts the rate chain as early before the piece's first output as its
// filters reach, primes it from the source there (or with the silence
// before the file), and writes exactly the bytes a chain run from the
// file's start gives for those frames, dither included (each sample's
// dither is a function of its index in the file and of its block's key). Pieces converted in any
// order, on any threads, so give the bytes of one pass over the whole source.
//
// Thread safety: convertPiece only reads the conversion and the source, and
// writes only its own piece's bytes of the destination; every call needs a
// PcmWork of its own (opened by openPieceWork for this conversion, reusable
// for one piece after another). Any number of calls may run at once on one
// open conversion, as long as nothing changes the buffers meanwhile.

// Output frames per piece: at least 2^16, and at least 2^16 source frames'
// worth, so that priming (a few filter lengths) costs little beside a
// piece, but no more than kLargestPieceBytes of output beyond the 2^16
// frames, so that a piece's buffer stays small at large upward ratios
// (256 times 8 channels of 32 bits would otherwise make 512 MiB); a
// multiple of kPcmSliceFrames. A cut asked for at open replaces the rule.
inline constexpr std::uint64_t kLargestPieceBytes = 8 << 20;
[[nodiscard]] std::uint64_t conversionPieceFrames(const PcmConversion& conversion);
// How many pieces the conversion of buffers.sourceBytes has (0 for no
// output).
[[nodiscard]] std::uint64_t conversionPieceCount(const PcmConversion& conversion,
                                                 const PcmBuffers& buffers);
// Sets up the working state for converting pieces of this conversion. Empty
// when memory runs out.
[[nodiscard]] PcmWorkHandle openPieceWork(const PcmConversion& conversion);
// Converts piece `piece` (below conversionPieceCount) into its bytes of the
// destination. False, writing nothing, when the conversion is not open, when
// the piece does not exist, when the whole output would not fit a WAV file's sizes, or
// when the fetch cannot give a span the piece reads (having written part
// of the piece, then).
[[nodiscard]] bool convertPiece(const PcmConversion& conversion, PcmWork& work,
                                const PcmBuffers& buffers, std::uint64_t piece);

// A span of bytes of the data, from its first byte.
struct PcmSpan {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
};
// The output bytes of piece `piece` of a conversion of sourceBytes: where
// a piece converted with a destination of its own goes.
[[nodiscard]] PcmSpan pieceOutputSpan(const PcmConversion& conversion, std::uint64_t sourceBytes,
                                      std::uint64_t piece);
// The source bytes one piece's output frames stand for, without the
// priming before them: what a piece's reads mostly cover.
[[nodiscard]] std::uint64_t pieceSourceBytes(const PcmConversion& conversion);
// The most bytes one fetch asks for at once: a slice, and with dither the
// blocks it reaches into (dither_blocks.h).
[[nodiscard]] std::uint64_t largestFetchBytes(const PcmConversion& conversion);

// Empties every cache of filter designs (design_cache.h), so that the next
// conversion designs its filters afresh: for measuring a conversion as the
// first of a run would take, and for handing the memory back.
void forgetFilterDesigns();
