// Triangular (TPDF) dither for requantising computed samples: each
// sample's dither is the difference of two independent uniform values in
// [0, 1) step, triangular over (-1, 1) step, so the rounding error is
// independent of the signal, its mean zero and its power a quarter of a
// step squared (a sixth from the dither, a twelfth from the rounding). Two
// shapes of the same distribution:
//  - flat: both values of a sample its own, the dither white;
//  - high-passed: each channel's dither the difference of consecutive
//    uniform values of that channel, u(n) - u(n - 1). Any one sample's
//    dither is still the difference of two independent uniform values, so
//    everything above holds alike, but the spectrum rises as 2 - 2 cos(w),
//    from nothing at 0 Hz to twice the flat level at the Nyquist frequency.
// Which shape a target gets is ditherShapeFor's rule (below).
//
// The uniform values of a sample are a pure function of its index among
// the file's interleaved output samples (frame * channels + channel) and of
// the file's seed: the halves of a keyed integer hash of the index (flat),
// or the top half of it and of the hash of the index one frame (`channels`
// samples) earlier (high-passed). The seed comes from the file's own
// samples and the two formats (pcm_conversion.h: seedDither), so two files get
// unrelated sequences, which stay unrelated when the files are mixed, and a
// file the same one on every run. A conversion cut into pieces anywhere
// therefore dithers every sample exactly as one pass over the whole file
// does, and the same input always gives the same bytes. A WAV file's data
// size is stated in 32 bits, so every index of a file's samples fits 32
// bits (the first frame's predecessors wrap around to the top of the range,
// values as independent as any others).
#pragma once

#include <cstdint>

enum DitherShape {
  DITHER_NONE,       // rounding alone (targets of 24 and 32 bits)
  DITHER_FLAT,       // white TPDF
  DITHER_HIGH_PASS,  // TPDF high-passed within each channel
};

// From this target rate up, high-passed dither. Its spectrum, against the
// flat one's, moves power from the band where hearing is most sensitive
// (2 to 8 kHz) to the top of the band: measured (bench/quality) 1.7 dB
// less A-weighted and 2.0 dB less ITU-R 468-weighted noise at 44100 Hz,
// 1.8 and 2.3 dB at 48000 Hz, the same unweighted. At lower rates the top
// of the band is itself where the ear is sensitive, and the 468-weighted
// noise would rise (0.5 dB at 22050 Hz; the two weightings cross near
// 26 kHz), so those keep flat dither.
inline constexpr std::uint32_t kHighPassDitherRate = 32000;

// The dither a computed target of `bits` at `rate` Hz gets.
[[nodiscard]] constexpr DitherShape ditherShapeFor(std::uint32_t bits, std::uint32_t rate) {
  if (bits >= 24) return DITHER_NONE;
  return rate >= kHighPassDitherRate ? DITHER_HIGH_PASS : DITHER_FLAT;
}

// The seed split into the hash's two keys.
struct DitherKey {
  std::uint32_t before = 0;   // added to the index
  std::uint32_t between = 0;  // mixed in between the hash's two rounds
};

[[nodiscard]] constexpr DitherKey ditherKeyOf(std::uint64_t seed) {
  return {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)};
}

// Both functions have internal linkage on purpose: the codec compiles them
// into a portable and an AVX2 copy, which the linker must not merge.
//
// A 32-bit hash, bijective in the index for every key, with good avalanche
// on consecutive integers (multiply-xorshift rounds with constants from a
// published search for low-bias integer hashes). The second key, mixed in
// between the rounds, makes each seed's hash another permutation, not the
// same one shifted; the offset keeps index 0 off the fixed point 0.
static inline std::uint32_t ditherHash(std::uint32_t index, DitherKey key) {
  std::uint32_t x = index + key.before + 0x9E3779B9u;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= key.between;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// The dither of sample `index` of a file of `channels` channels, in steps:
// a multiple of 2^-16 in (-1, 1). Both uniform values are exact in a
// float, and so is their scaled difference.
template <DitherShape Shape, typename T>
static inline T tpdfDitherAt(std::uint32_t index, std::uint32_t channels, DitherKey key) {
  static_assert(Shape != DITHER_NONE);
  const std::uint32_t h = ditherHash(index, key);
  std::uint32_t first = h >> 16, second = h & 0xFFFFu;
  if constexpr (Shape == DITHER_HIGH_PASS) second = ditherHash(index - channels, key) >> 16;
  const auto difference = static_cast<std::int32_t>(first) - static_cast<std::int32_t>(second);
  return static_cast<T>(difference) * (T(1) / T(65536));
}
