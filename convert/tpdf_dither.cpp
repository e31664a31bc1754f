/*
 * Turns the run-time dither shape into a compile-time one, then fills the buffer sample by sample,
 * each value computed from its own index alone.
 */
#include "convert/tpdf_dither.h"

namespace {

template <DitherShape Shape, typename T>
void fill(std::uint32_t first, std::int64_t count, std::uint32_t channels, DitherKey key, T* out) {
  // Indices wrap modulo 2^32 like the index type, which no file reaches.
#pragma omp simd
  for (std::int64_t i = 0; i < count; ++i)
    out[i] = tpdfDitherAt<Shape, T>(first + static_cast<std::uint32_t>(i), channels, key);
}

}  // namespace

template <typename T>
void fillTpdfDither(DitherShape shape, std::uint32_t first, std::int64_t count,
                    std::uint32_t channels, DitherKey key, T* out) {
  // DITHER_NONE would also land in the flat branch, so a caller wanting no dither must not call
  // this.
  if (shape == DITHER_HIGH_PASS)
    fill<DITHER_HIGH_PASS>(first, count, channels, key, out);
  else
    fill<DITHER_FLAT>(first, count, channels, key, out);
}

// The template's body is visible only here, so other sources can link just these two sample types.
template void fillTpdfDither<float>(DitherShape, std::uint32_t, std::int64_t, std::uint32_t,
                                    DitherKey, float*);
template void fillTpdfDither<double>(DitherShape, std::uint32_t, std::int64_t, std::uint32_t,
                                     DitherKey, double*);
