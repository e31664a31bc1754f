#include "convert/tpdf_dither.h"

namespace {

inline std::uint32_t step(std::uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

}  // namespace

template <typename T>
void TpdfDither::fill(T* out, std::int64_t count) {
  // The top 24 bits of each generator, exact in a float.
  constexpr T kUnit = T(1) / T(16777216.0);
  for (std::int64_t i = 0; i < count; i += kLanes) {
    T group[kLanes];
#pragma omp simd
    for (int l = 0; l < kLanes; ++l) {
      first[l] = step(first[l]);
      second[l] = step(second[l]);
      group[l] = (static_cast<T>(static_cast<std::int32_t>(first[l] >> 8)) -
                  static_cast<T>(static_cast<std::int32_t>(second[l] >> 8))) *
                 kUnit;
    }
    const std::int64_t n = count - i < kLanes ? count - i : kLanes;
    for (std::int64_t l = 0; l < n; ++l) out[i + l] = group[l];
  }
}

template void TpdfDither::fill<float>(float*, std::int64_t);
template void TpdfDither::fill<double>(double*, std::int64_t);
