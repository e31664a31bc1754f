// The kernel bodies, compiled once for the portable baseline and, on Linux
// x86-64, once more with AVX2 and FMA enabled. Included only by the two
// kernel translation units; KERNEL_NAMESPACE names each copy.
#pragma once

#include <cstdint>

namespace KERNEL_NAMESPACE {

// Lanes of independent partial sums: enough vector accumulators to hide the
// latency of an add or fused multiply-add, 4 to 8 registers wide.
template <typename T>
inline constexpr int kLanes = static_cast<int>(128 / sizeof(T));

template <typename T>
inline T dot(const T* __restrict a, const T* __restrict b, std::int64_t n) {
  T acc[kLanes<T>] = {};
  for (std::int64_t j = 0; j < n; j += kLanes<T>) {
#pragma omp simd
    for (int l = 0; l < kLanes<T>; ++l) acc[l] += a[j + l] * b[j + l];
  }
  T sum = 0;
  for (int l = 0; l < kLanes<T>; ++l) sum += acc[l];
  return sum;
}

// Four dot products of one window with four rows, the window read once.
template <typename T>
inline void dot4(const T* __restrict a, const T* __restrict b, std::int64_t n, T out[4]) {
  constexpr int kQuad = kLanes<T> / 4;
  T acc0[kQuad] = {}, acc1[kQuad] = {}, acc2[kQuad] = {}, acc3[kQuad] = {};
  const T* __restrict b1 = b + n;
  const T* __restrict b2 = b + 2 * n;
  const T* __restrict b3 = b + 3 * n;
  for (std::int64_t j = 0; j < n; j += kQuad) {
#pragma omp simd
    for (int l = 0; l < kQuad; ++l) {
      const T x = a[j + l];
      acc0[l] += x * b[j + l];
      acc1[l] += x * b1[j + l];
      acc2[l] += x * b2[j + l];
      acc3[l] += x * b3[j + l];
    }
  }
  T s[4] = {0, 0, 0, 0};
  for (int l = 0; l < kQuad; ++l) {
    s[0] += acc0[l];
    s[1] += acc1[l];
    s[2] += acc2[l];
    s[3] += acc3[l];
  }
  for (int k = 0; k < 4; ++k) out[k] = s[k];
}

template <typename T>
void exactChunk(const T* window, const T* table, std::int64_t taps, const std::int64_t* offsets,
                const std::int64_t* rows, const T*, std::int64_t count, T* out) {
  for (std::int64_t i = 0; i < count; ++i)
    out[i] = dot(window + offsets[i], table + rows[i] * taps, taps);
}

template <typename T>
void interpolatedChunk(const T* window, const T* table, std::int64_t taps,
                       const std::int64_t* offsets, const std::int64_t* rows, const T* fractions,
                       std::int64_t count, T* out) {
  for (std::int64_t i = 0; i < count; ++i) {
    T d[4];
    dot4(window + offsets[i], table + rows[i] * 4 * taps, taps, d);
    const T f = fractions[i];
    out[i] = d[0] + f * (d[1] + f * (d[2] + f * d[3]));
  }
}

}  // namespace KERNEL_NAMESPACE
