// The dither of a run of samples written out (convert/tpdf_dither.h's
// tpdfDitherAt for each index), so that the dither tests can look at the
// sequence itself, apart from the samples it is added to.
#pragma once

#include <cstdint>

#include "convert/tpdf_dither.h"

// Writes the dither of samples first .. first + count - 1 of a file of
// `channels` channels to out; indices wrap modulo 2^32 like the index type.
template <typename T>
void fillTpdfDither(DitherShape shape, std::uint32_t first, std::int64_t count,
                    std::uint32_t channels, DitherKey key, T* out) {
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint32_t index = first + static_cast<std::uint32_t>(i);
    out[i] = shape == DITHER_HIGH_PASS ? tpdfDitherAt<DITHER_HIGH_PASS, T>(index, channels, key)
                                       : tpdfDitherAt<DITHER_FLAT, T>(index, channels, key);
  }
}
