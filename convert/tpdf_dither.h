// Triangular (TPDF) dither for requantising computed samples: the
// difference of two independent uniform values in [0, 1) LSB, so the
// rounding error is independent of the signal and the mean error is zero.
// The generators start from fixed seeds for each conversion, so the same
// input always gives the same bytes.
#pragma once

#include <cstdint>

struct TpdfDither {
  // Eight interleaved xorshift32 generators per uniform value (each of
  // period 2^32 - 1), so a block of dither is produced eight values at a
  // time without a serial dependency from one sample to the next.
  static constexpr int kLanes = 8;
  std::uint32_t first[kLanes] = {0x9E3779B9u, 0x7F4A7C15u, 0xF39CC060u, 0x5CEDC834u,
                                 0x2FE12F9Bu, 0xB7E15162u, 0x8AED2A6Bu, 0x1B873593u};
  std::uint32_t second[kLanes] = {0xCC9E2D51u, 0x85EBCA6Bu, 0xC2B2AE35u, 0x27D4EB2Fu,
                                  0x165667B1u, 0xD3A2646Cu, 0xFD7046C5u, 0xB55A4F09u};

  // Fills out[0..count) with dither values in LSB, in (-1, 1); count is at
  // most a block and any length (a partial group of eight still advances
  // all generators).
  template <typename T>
  void fill(T* out, std::int64_t count);
};
