// Where each output sample's dither key comes from: the source is cut into
// blocks, block b being the source frames that output frames [b * F,
// (b + 1) * F) stand for (F fixed by the two formats), and every output
// frame of block b is dithered with a key made from the fingerprint of
// that block's bytes, mixed with the file's own seed (the two formats and
// the number of source frames). So two files whose samples differ get
// unrelated dither wherever their blocks differ, a file always gets the
// same, and the keys depend on the source alone, never on how the output
// is cut into pieces or who converts which.
//
// A piece of the conversion learns its blocks' keys from the source bytes
// it reads anyway: DitherBlocks takes the spans the piece fetches, in
// order, and fingerprints the blocks as their bytes go by. F divides the
// converter's own piece cut, so a piece's blocks lie within its own
// source span; only a cut asked for at open that falls inside a block
// makes a piece read part of its neighbour's span as well.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/source_fingerprint.h"

// Output frames per block: 1024, halved (down to 32) while a block would
// stand for more than 8192 source frames, so that a block's bytes stay a
// few hundred KiB at most and the keys change often enough to follow a
// file's local content. A power of two up to 2048, so it divides every
// piece cut of the converter's own (kPcmSliceFrames multiples).
inline constexpr std::uint64_t kDitherBlockFrames = 1024;
inline constexpr std::uint64_t kDitherBlockSourceFrames = 8192;

// The block layout of one conversion, fixed by the two formats and the
// source's length.
struct DitherBlockRule {
  std::uint64_t blockFrames = kDitherBlockFrames;  // F, output frames per block
  std::uint64_t upFactor = 1;                      // target rate / gcd
  std::uint64_t downFactor = 1;                    // source rate / gcd
  std::uint64_t sourceFrameBytes = 1;
  std::uint64_t sourceFrames = 0;  // whole frames of the source
  std::uint64_t fileSeed = 0;      // from the formats and sourceFrames
};

// fileSeed from the formats' words (any value that tells two formats
// apart) and the number of whole source frames.
[[nodiscard]] DitherBlockRule ditherBlockRule(std::uint64_t upFactor, std::uint64_t downFactor,
                                              std::uint64_t sourceFrameBytes,
                                              std::uint64_t sourceFrames,
                                              std::uint64_t sourceFormatWord,
                                              std::uint64_t targetFormatWord);

// The source bytes of block b: [begin, end), from the first data byte.
struct DitherBlockBytes {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};
[[nodiscard]] DitherBlockBytes ditherBlockBytes(const DitherBlockRule& rule, std::uint64_t block);
// The most source bytes one block stands for under rule.
[[nodiscard]] std::uint64_t largestBlockBytes(const DitherBlockRule& rule);

// The key of a block whose bytes fingerprint to `print`.
[[nodiscard]] constexpr std::uint64_t ditherBlockKey(const DitherBlockRule& rule,
                                                     std::uint64_t print) {
  return mix64(rule.fileSeed ^ print);
}

// The keys of one piece's blocks, learnt from the source bytes as the
// piece reads them. Opened once per working state (reserve), then per
// piece: start, add for every span read (in order of offset, as a piece
// reads its source), and before a block's key is used, has(block); a block
// not yet complete needs the bytes from nextByte() on (the caller fetches
// and adds them). No allocation after reserve.
struct DitherBlocks {
  // Room for the keys of a piece of up to pieceFrames output frames.
  // False when memory runs out.
  [[nodiscard]] bool reserve(std::uint64_t pieceFrames, std::uint64_t blockFrames);
  // A piece of output frames [first, end), end > first.
  void start(const DitherBlockRule& layout, std::uint64_t first, std::uint64_t end);
  // The source bytes [offset, offset + size) at bytes; only those from
  // nextByte() on count, and only when offset is not past it.
  void add(std::uint64_t offset, const std::uint8_t* bytes, std::uint64_t size);
  [[nodiscard]] bool has(std::uint64_t block) const { return block < firstBlock + completed; }
  [[nodiscard]] std::uint64_t key(std::uint64_t block) const { return keys[block - firstBlock]; }
  // The next source byte the blocks need, and the end of the block it is in.
  [[nodiscard]] std::uint64_t nextByte() const { return hashedTo; }
  [[nodiscard]] std::uint64_t blockEnd() const { return current.end; }
  // Where a read of the source bytes [from, to) had better end for the
  // blocks: past `to` when the blocks stand inside the read, so that the
  // one it reaches into and the one after come whole and are fingerprinted
  // side by side; `to` itself otherwise.
  [[nodiscard]] std::uint64_t readEnd(std::uint64_t from, std::uint64_t to) const;
  [[nodiscard]] bool done() const { return completed == count; }

  DitherBlockRule rule;
  std::vector<std::uint64_t> keys;
  std::uint64_t firstBlock = 0;
  std::uint64_t count = 0;      // blocks of the piece
  std::uint64_t completed = 0;  // blocks of the piece with their key
  DitherBlockBytes current;     // the bytes of the block being fingerprinted
  std::uint64_t hashedTo = 0;   // bytes of it before this are in print
  SourceFingerprint print;
};
