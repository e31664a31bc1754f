// How one file's conversion is laid out before anything is set aside for
// it, from a few numbers alone: whether its samples are held whole or read
// piece by piece, over how many threads, how large each thread's buffers
// are and what share of the memory budget it asks for. And the rule that
// names one result when the threads of a file fail in different ways.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/wave_result.h"

// The bounds the program converts under; the tests and fuzzers set
// smaller ones, so that short files take the roads of long ones.
struct FileConversionLimits {
  // Samples up to this size are read whole, in one call, and converted on
  // one thread: a few MiB convert in less time than handing pieces to
  // other threads takes, and those threads have files of their own.
  std::uint64_t heldBytes = 8 << 20;
  // No reader's buffer is larger, however long a piece's source span: past
  // it, a piece reads in more calls.
  std::uint64_t largestRead = 8 << 20;
  // The converter's pieces, in output frames; 0 for its own cut
  // (pcm_conversion.h: openConversion).
  std::uint64_t pieceFrames = 0;
};

// A source of up to limits.heldBytes of samples is read whole and converted
// on one thread (planFileConversion).
[[nodiscard]] inline bool convertedOnOneThread(std::uint64_t dataSize,
                                               const FileConversionLimits& limits) {
  return dataSize <= limits.heldBytes;
}

// What the plan is made from: the source, the runner's width and what the
// open converter says of its pieces.
struct FilePlanInputs {
  std::uint64_t dataSize = 0;           // bytes of source samples
  std::uint64_t sourceFrameBytes = 0;   // bytes of one source frame
  bool heldAlready = false;             // the samples came in with the header
  int width = 1;                        // threads the runner runs at once
  std::uint64_t pieces = 0;             // conversionPieceCount
  std::uint64_t pieceSpanBytes = 0;     // pieceSourceBytes: one piece's source span
  std::uint64_t largestFetch = 0;       // largestFetchBytes
  std::uint64_t largestPieceBytes = 0;  // the first (largest) piece's output bytes
};

struct FilePlan {
  bool readWhole = false;  // the samples are read whole, in one call, before the pieces
  std::size_t jobs = 1;    // threads the pieces spread over
  // Each job's buffers: the source spans it reads (0 when the samples are
  // held whole), and the header's room with one piece's output.
  std::uint64_t readBytes = 0;
  std::uint64_t outputBytes = 0;
  // A read that starts a piece asks for this many bytes past the piece's
  // span too, so that the filters' reach beyond it seldom costs another
  // call.
  std::uint64_t reachBytes = 0;
  // What the memory budget is asked for: the samples read whole, and every
  // job's buffers.
  std::uint64_t budgetBytes = 0;
};

[[nodiscard]] FilePlan planFileConversion(const FilePlanInputs& in,
                                          const FileConversionLimits& limits);

// The result of a step that several threads ran, each of which may have
// failed: a read or a write that failed (WR_IO_ERROR) wins over the
// converter's refusal of a piece (WR_ACM_CONVERT_ERROR), since a piece
// whose source could not be read is refused too, and which thread fails
// first is a matter of timing; any failure wins over WR_OKAY, and of two
// of the same rank the first stays. The steps
// of a file themselves run one after another, and the first that fails
// gives the file's result.
[[nodiscard]] WaveResult strongerFailure(WaveResult a, WaveResult b);
