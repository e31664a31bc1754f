// Triangular (TPDF) dither for requantising computed samples: the
// difference of two independent uniform values in [0, 1) step, so the
// rounding error is independent of the signal, its mean is zero and its
// power is a quarter of a step squared (a sixth from the dither, a twelfth
// from the rounding).
//
// The dither of a sample is a pure function of its index among the file's
// interleaved output samples (frame * channels + channel) and of the
// file's seed: a keyed integer hash of the index, split into two 16-bit
// uniform values. The seed comes from the file's own samples and the two
// formats (pcm_stream.h: seedDither), so two files get unrelated
// sequences, which stay unrelated when the files are mixed, and a file the
// same one on every run. A conversion cut into pieces anywhere therefore
// dithers every sample exactly as one pass over the whole file does, and
// the same input always gives the same bytes. A WAV file's data size is
// stated in 32 bits, so every index of a file's samples fits 32 bits.
#pragma once

#include <cstdint>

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

// The dither of sample `index`, in steps: a multiple of 2^-16 in (-1, 1).
// Both halves of the hash are exact in a float, and so is their scaled
// difference.
template <typename T>
static inline T tpdfDitherAt(std::uint32_t index, DitherKey key) {
  const std::uint32_t h = ditherHash(index, key);
  const auto difference =
      static_cast<std::int32_t>(h >> 16) - static_cast<std::int32_t>(h & 0xFFFFu);
  return static_cast<T>(difference) * (T(1) / T(65536));
}

// Writes the dither of samples first .. first + count - 1 to out.
template <typename T>
void fillTpdfDither(std::uint32_t first, std::int64_t count, DitherKey key, T* out);
