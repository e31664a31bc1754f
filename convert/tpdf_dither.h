// Triangular (TPDF) dither for requantising computed samples: the sum of two
// independent uniform values in [-0.5, 0.5) LSB, so the rounding error is
// independent of the signal and the mean error is zero. The generator starts
// from a fixed seed for each conversion, so the same input always gives the
// same bytes.
#pragma once

#include <cstdint>

struct TpdfDither {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;  // any nonzero seed

  // One dither value in LSB, in (-1, 1).
  template <typename T>
  T next() {
    // xorshift64: period 2^64 - 1, ample for any file; its two 32-bit
    // halves give the two uniform values.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    constexpr T kUnit = T(1) / T(4294967296.0);
    const T a = static_cast<T>(static_cast<std::uint32_t>(state)) * kUnit;
    const T b = static_cast<T>(static_cast<std::uint32_t>(state >> 32)) * kUnit;
    return a - b;
  }
};
