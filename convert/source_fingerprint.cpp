/*
 * Hashes a byte stream to 64 bits, with the same result however the stream is cut into add calls.
 * Whole 32-byte stripes go into four lanes, one word each; an incomplete stripe waits in pending
 * until later bytes fill it. finish folds lanes, leftover bytes and length together without
 * changing the state. addSideBySide advances two fingerprints in one pass where a paired kernel
 * exists and leaves the rest to add.
 */
#include "convert/source_fingerprint.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "convert/kernels/kernel_dispatch.h"

namespace {

constexpr std::uint32_t kStripe = 32;

// bits must lie in 1..63: at 0 the right shift would be by 64, which is undefined.
constexpr std::uint64_t rotateLeft(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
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
    a = absorbWord(a, wordAt(p));
    b = absorbWord(b, wordAt(p + 8));
    c = absorbWord(c, wordAt(p + 16));
    d = absorbWord(d, wordAt(p + 24));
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
    // With 20 bytes pending, 5 new ones all go in and 25 wait; of 40 new ones, 12 complete the
    // stripe and 28 go on below.
    const std::uint64_t fill = count < kStripe - pendingBytes ? count : kStripe - pendingBytes;
    std::memcpy(pending + pendingBytes, bytes, static_cast<std::size_t>(fill));
    pendingBytes += static_cast<std::uint32_t>(fill);
    bytes += fill;
    count -= fill;
    // Going on with a stripe still incomplete would reset pendingBytes below and lose what it
    // holds.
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
  // Different rotations make the sum depend on which lane holds which value.
  std::uint64_t h = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) + rotateLeft(lanes[2], 12) +
                    rotateLeft(lanes[3], 18);
  std::uint32_t i = 0;
  for (; i + 8 <= pendingBytes; i += 8) h = absorbWord(h, wordAt(pending + i));
  // The last 0 to 7 bytes go in singly, with bit 8 set so that a zero byte is not absorbed as a
  // zero word.
  for (; i < pendingBytes; ++i) h = absorbWord(h, pending[i] + 0x100ull);
  return mix64(h ^ length);
}

void addSideBySide(SourceFingerprint& first, const std::uint8_t* firstBytes,
                   std::uint64_t firstCount, SourceFingerprint& second,
                   const std::uint8_t* secondBytes, std::uint64_t secondCount) {
  static const StripePairs pairs = selectStripePairs();
  if (pairs != nullptr) {
    // Each one's stripe not yet complete first, so that both go on from
    // whole stripes.
    const auto head = [](const SourceFingerprint& print, std::uint64_t count) {
      // An input too short to complete its stripe leaves pendingBytes above 0, and the paired pass
      // is skipped.
      return print.pendingBytes == 0 ? 0
                                     : std::min<std::uint64_t>(count, kStripe - print.pendingBytes);
    };
    const std::uint64_t firstHead = head(first, firstCount);
    const std::uint64_t secondHead = head(second, secondCount);
    first.add(firstBytes, firstHead);
    second.add(secondBytes, secondHead);
    firstBytes += firstHead;
    firstCount -= firstHead;
    secondBytes += secondHead;
    secondCount -= secondHead;
    if (first.pendingBytes == 0 && second.pendingBytes == 0) {
      // With 100 and 70 bytes left, both advance by 64; the remaining 36 and 6 go through add.
      const std::uint64_t bytes = std::min(firstCount, secondCount) / kStripe * kStripe;
      pairs(first.lanes, firstBytes, second.lanes, secondBytes, bytes / kStripe);
      // The kernel is handed only the lanes, so the lengths that finish mixes in are advanced
      // here.
      first.length += bytes;
      second.length += bytes;
      firstBytes += bytes;
      firstCount -= bytes;
      secondBytes += bytes;
      secondCount -= bytes;
    }
  }
  first.add(firstBytes, firstCount);
  second.add(secondBytes, secondCount);
}
