// A fingerprint of a conversion's source bytes, from which its dither is
// seeded (pcm_conversion.h): two files with different samples get unrelated
// dither sequences, and a file always gets its own. The bytes are cut into
// pieces of a fixed size, each fingerprinted on its own (so the pieces can
// be spread over threads) and the pieces' fingerprints combined in order:
// the result depends on the bytes alone, never on who computed which piece.
// Not a cryptographic hash: it has only to tell files apart and spread
// their seeds, at close to the speed memory is read.
#pragma once

#include <cstdint>

// Bytes per piece: enough that a piece's fixed costs vanish, few enough
// that a file of some MiB spreads over several threads.
inline constexpr std::uint64_t kFingerprintPieceBytes = std::uint64_t{1} << 20;

// Pieces of `bytes` bytes (the last one shorter; none for no bytes).
[[nodiscard]] constexpr std::uint64_t fingerprintPieceCount(std::uint64_t bytes) {
  return (bytes + kFingerprintPieceBytes - 1) / kFingerprintPieceBytes;
}

// The fingerprint of piece `piece` (below fingerprintPieceCount(bytes)) of
// the `bytes` bytes at data.
[[nodiscard]] std::uint64_t fingerprintPiece(const std::uint8_t* data, std::uint64_t bytes,
                                             std::uint64_t piece);

// The pieces' fingerprints, in piece order, as one value. A different
// order, a piece more or less, or one different piece gives another value.
[[nodiscard]] std::uint64_t combineFingerprints(const std::uint64_t* prints, std::uint64_t count);
// The same folded one piece at a time: combined = combinationStart(count),
// then combined = combinationNext(combined, prints[k]) for k = 0, 1, ...
[[nodiscard]] std::uint64_t combinationStart(std::uint64_t count);
[[nodiscard]] std::uint64_t combinationNext(std::uint64_t combined, std::uint64_t print);

// A 64-bit mixing function with full avalanche (each input bit flips each
// output bit with probability close to one half): the finaliser of the
// fingerprint and of the seeds built from it.
[[nodiscard]] constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}
