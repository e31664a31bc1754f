// The step the source fingerprint (source_fingerprint.h) takes for each
// 8-byte word, on its own so that a kernel copy that takes the steps of
// two fingerprints at once (kernels/avx512_codec.h) takes the very same.
#pragma once

#include <cstdint>

// The two odd multipliers of the fingerprint's steps (absorbWord).
inline constexpr std::uint64_t kFingerprintPrime1 = 0x9E3779B185EBCA87ull;
inline constexpr std::uint64_t kFingerprintPrime2 = 0xC2B2AE3D27D4EB4Full;

// One word into one accumulator: a multiply, a rotation and a multiply,
// so every bit of the word reaches every bit of the accumulator.
[[nodiscard]] constexpr std::uint64_t absorbWord(std::uint64_t lane, std::uint64_t word) {
  const std::uint64_t sum = lane + word * kFingerprintPrime2;
  return ((sum << 31) | (sum >> 33)) * kFingerprintPrime1;
}
