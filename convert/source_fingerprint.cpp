#include "convert/source_fingerprint.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint32_t kStripe = 32;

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

// Whole stripes from p: the four words of each into the four lanes, so
// that the multiplies of neighbouring words overlap instead of waiting for
// each other.
void absorbStripes(std::uint64_t* lanes, const std::uint8_t* p, std::uint64_t stripes) {
  std::uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
  for (std::uint64_t s = 0; s < stripes; ++s, p += kStripe) {
    a = absorb(a, wordAt(p));
    b = absorb(b, wordAt(p + 8));
    c = absorb(c, wordAt(p + 16));
    d = absorb(d, wordAt(p + 24));
  }
  lanes[0] = a;
  lanes[1] = b;
  lanes[2] = c;
  lanes[3] = d;
}

}  // namespace

void SourceFingerprint::add(const std::uint8_t* bytes, std::uint64_t count) {
  if (count == 0) return;
  length += count;
  if (pendingBytes > 0) {
    const std::uint64_t fill = count < kStripe - pendingBytes ? count : kStripe - pendingBytes;
    std::memcpy(pending + pendingBytes, bytes, static_cast<std::size_t>(fill));
    pendingBytes += static_cast<std::uint32_t>(fill);
    bytes += fill;
    count -= fill;
    if (pendingBytes < kStripe) return;
    absorbStripes(lanes, pending, 1);
    pendingBytes = 0;
  }
  const std::uint64_t stripes = count / kStripe;
  absorbStripes(lanes, bytes, stripes);
  pendingBytes = static_cast<std::uint32_t>(count - stripes * kStripe);
  std::memcpy(pending, bytes + stripes * kStripe, pendingBytes);
}

std::uint64_t SourceFingerprint::finish() const {
  std::uint64_t h = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) + rotateLeft(lanes[2], 12) +
                    rotateLeft(lanes[3], 18);
  std::uint32_t i = 0;
  for (; i + 8 <= pendingBytes; i += 8) h = absorb(h, wordAt(pending + i));
  for (; i < pendingBytes; ++i) h = absorb(h, pending[i] + 0x100ull);
  return mix64(h ^ length);
}
