#include "convert/tpdf_dither.h"

template <typename T>
void fillTpdfDither(std::uint32_t first, std::int64_t count, DitherKey key, T* out) {
  // Indices wrap modulo 2^32 like the index type, which no file reaches.
#pragma omp simd
  for (std::int64_t i = 0; i < count; ++i)
    out[i] = tpdfDitherAt<T>(first + static_cast<std::uint32_t>(i), key);
}

template void fillTpdfDither<float>(std::uint32_t, std::int64_t, DitherKey, float*);
template void fillTpdfDither<double>(std::uint32_t, std::int64_t, DitherKey, double*);
