// A fingerprint of source bytes, from which the dither's keys are made
// (dither_blocks.h): two blocks of different bytes get unrelated keys. The
// bytes may come in any number of calls cut anywhere; the fingerprint
// depends on the bytes and their order alone. Not a cryptographic hash: it
// has only to tell blocks apart and spread their keys, at close to the
// speed memory is read.
#pragma once

#include <cstdint>

#include "convert/fingerprint_step.h"

// Folds bytes in as they come: fingerprint = SourceFingerprint{}, then
// add(...) for each stretch in order, then finish(). The same bytes cut
// into other stretches give the same value.
struct SourceFingerprint {
  void add(const std::uint8_t* bytes, std::uint64_t count);
  [[nodiscard]] std::uint64_t finish() const;

  // Four independent accumulators, each taking every fourth 8-byte word of
  // the 32-byte stripes, and the bytes of a stripe not yet complete.
  std::uint64_t lanes[4] = {kFingerprintPrime1 + kFingerprintPrime2, kFingerprintPrime2, 0,
                            0 - kFingerprintPrime1};
  std::uint8_t pending[32] = {};
  std::uint32_t pendingBytes = 0;
  std::uint64_t length = 0;  // bytes added
};

// first.add(firstBytes, firstCount) and second.add(secondBytes,
// secondCount), to the same values, with the whole stripes both have taken
// side by side where the kernels in use can (kernel_dispatch.h:
// selectStripePairs): each lane is a chain of dependent steps, so two
// fingerprints' chains together take the time of one.
void addSideBySide(SourceFingerprint& first, const std::uint8_t* firstBytes,
                   std::uint64_t firstCount, SourceFingerprint& second,
                   const std::uint8_t* secondBytes, std::uint64_t secondCount);

// A 64-bit mixing function with full avalanche (each input bit flips each
// output bit with probability close to one half): the finaliser of the
// fingerprint and of the keys built from it.
[[nodiscard]] constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}
