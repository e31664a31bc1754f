#include "convert/tpdf_dither.h"

namespace {

inline std::uint32_t step(std::uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Advances every generator pair once and writes one group of dither values:
// the difference of two uniform values, in units of one step.
template <typename T, int kLanes>
inline void drawGroup(std::uint32_t (&a)[kLanes], std::uint32_t (&b)[kLanes], T* __restrict group) {
  // The top 24 bits of each generator, exact in a float.
  constexpr T kUnit = T(1) / T(16777216.0);
#pragma omp simd
  for (int l = 0; l < kLanes; ++l) {
    a[l] = step(a[l]);
    b[l] = step(b[l]);
    group[l] = (static_cast<T>(static_cast<std::int32_t>(a[l] >> 8)) -
                static_cast<T>(static_cast<std::int32_t>(b[l] >> 8))) *
               kUnit;
  }
}

}  // namespace

template <typename T>
void TpdfDither::fill(T* out, std::int64_t count) {
  // The generators stay in locals over the whole block, so they live in
  // vector registers rather than going back to memory after every group.
  std::uint32_t a[kLanes], b[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    a[l] = first[l];
    b[l] = second[l];
  }
  std::int64_t i = 0;
  for (; i + kLanes <= count; i += kLanes) drawGroup(a, b, out + i);
  if (i < count) {
    // A partial group still advances all generators.
    T group[kLanes];
    drawGroup(a, b, group);
    for (std::int64_t l = 0; i + l < count; ++l) out[i + l] = group[l];
  }
  for (int l = 0; l < kLanes; ++l) {
    first[l] = a[l];
    second[l] = b[l];
  }
}

template void TpdfDither::fill<float>(float*, std::int64_t);
template void TpdfDither::fill<double>(double*, std::int64_t);
