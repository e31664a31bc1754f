// A fingerprint of a conversion's source bytes, from which its dither is
// seeded (pcm_stream.h): two files with different samples get unrelated
// dither sequences, and a file always gets its own. The bytes are cut into
// chunks of a fixed size, each fingerprinted on its own (so the chunks can
// be spread over threads) and the chunks' fingerprints combined in order:
// the result depends on the bytes alone, never on who computed which chunk.
// Not a cryptographic hash: it has only to tell files apart and spread
// their seeds, at close to the speed memory is read.
#pragma once

#include <cstdint>

// Bytes per chunk: enough that a chunk's fixed costs vanish, few enough
// that a file of some MiB spreads over several threads.
inline constexpr std::uint64_t kFingerprintChunkBytes = std::uint64_t{1} << 20;

// Chunks of `bytes` bytes (the last one shorter; none for no bytes).
[[nodiscard]] constexpr std::uint64_t fingerprintChunkCount(std::uint64_t bytes) {
  return (bytes + kFingerprintChunkBytes - 1) / kFingerprintChunkBytes;
}

// The fingerprint of chunk `chunk` (below fingerprintChunkCount(bytes)) of
// the `bytes` bytes at data.
[[nodiscard]] std::uint64_t fingerprintChunk(const std::uint8_t* data, std::uint64_t bytes,
                                             std::uint64_t chunk);

// The chunks' fingerprints, in chunk order, as one value. A different
// order, a chunk more or less, or one different chunk gives another value.
[[nodiscard]] std::uint64_t combineFingerprints(const std::uint64_t* prints, std::uint64_t count);
// The same folded one chunk at a time: combined = combinationStart(count),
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
