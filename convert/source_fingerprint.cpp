#include "convert/source_fingerprint.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

constexpr std::uint64_t rotateLeft(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

// One word into one accumulator: a multiply, a rotation and a multiply,
// so every bit of the word reaches every bit of the accumulator.
constexpr std::uint64_t absorb(std::uint64_t lane, std::uint64_t word) {
  return rotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

std::uint64_t wordAt(const std::uint8_t* p) {
  // Read as little-endian whatever the processor, so the fingerprint (and
  // the output) is the same on every machine.
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t r = 0;
    for (int b = 0; b < 8; ++b) r = r << 8 | (w >> (8 * b) & 0xFF);
    w = r;
  }
  return w;
}

}  // namespace

std::uint64_t fingerprintPiece(const std::uint8_t* data, std::uint64_t bytes, std::uint64_t piece) {
  const std::uint64_t begin = piece * kFingerprintPieceBytes;
  const std::uint64_t length = begin >= bytes                           ? 0
                               : bytes - begin < kFingerprintPieceBytes ? bytes - begin
                                                                        : kFingerprintPieceBytes;
  const std::uint8_t* p = data + begin;
  // Four independent accumulators, so the multiplies of neighbouring
  // words overlap instead of waiting for each other.
  std::uint64_t a = kPrime1 + kPrime2, b = kPrime2, c = 0, d = 0 - kPrime1;
  std::uint64_t i = 0;
  for (; i + 32 <= length; i += 32) {
    a = absorb(a, wordAt(p + i));
    b = absorb(b, wordAt(p + i + 8));
    c = absorb(c, wordAt(p + i + 16));
    d = absorb(d, wordAt(p + i + 24));
  }
  std::uint64_t h = rotateLeft(a, 1) + rotateLeft(b, 7) + rotateLeft(c, 12) + rotateLeft(d, 18);
  for (; i + 8 <= length; i += 8) h = absorb(h, wordAt(p + i));
  for (; i < length; ++i) h = absorb(h, p[i] + 0x100ull);
  return mix64(h ^ length);
}

std::uint64_t combinationStart(std::uint64_t count) {
  return mix64(count + kPrime2);
}

std::uint64_t combinationNext(std::uint64_t combined, std::uint64_t print) {
  return mix64(absorb(combined, print));
}

std::uint64_t combineFingerprints(const std::uint64_t* prints, std::uint64_t count) {
  std::uint64_t h = combinationStart(count);
  for (std::uint64_t k = 0; k < count; ++k) h = combinationNext(h, prints[k]);
  return h;
}
