// The resampler's kernel bodies. Included once per kernel copy
// (kernel_copy.h, after kernel_vectors.h), so it has no include guard;
// KERNEL_NAMESPACE names the copy and KERNEL_VECTOR_BYTES gives its vector
// width.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(KERNEL_WIDE_DOTS)
#include <immintrin.h>
#endif

#include "convert/polyphase_table.h"

namespace KERNEL_NAMESPACE {

// The lanes summed by halving: the upper half added onto the lower, down to
// one lane, a few vector additions instead of one scalar addition per lane
// (which cost a short row as much as its multiplies).
template <typename V>
inline auto horizontalSum(V v) {
  using Lane = std::remove_cvref_t<decltype(v[0])>;
  if constexpr (sizeof(V) == sizeof(Lane)) {
    return v[0];
  } else if constexpr (sizeof(V) == 2 * sizeof(Lane)) {
    return v[0] + v[1];
  } else {
    typedef Lane Half __attribute__((vector_size(sizeof(V) / 2)));
    Half low, high;
    std::memcpy(&low, &v, sizeof low);
    std::memcpy(&high, reinterpret_cast<const unsigned char*>(&v) + sizeof low, sizeof high);
    return horizontalSum(low + high);
  }
}

// The sums of four vectors, each added in exactly horizontalSum's order (so
// to the same bits), by shuffles that halve all four at once: a few
// instructions per output instead of a few per halving.
template <typename V, typename Lane>
inline void horizontalSum4(V a, V b, V c, V d, Lane* sa, Lane* sb, Lane* sc, Lane* sd) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(Lane));
  if constexpr (kLanes == 8) {
    // a's halves added beside b's (and c's beside d's), then within each
    // half (128-bit lane) of those, so that no shuffle but the first and
    // the last crosses the halves: [a02 a13 c02 c13 | b02 b13 d02 d13], then
    // [a c a c | b d b d].
    const V ab = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
                 __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
    const V cd = __builtin_shufflevector(c, d, 0, 1, 2, 3, 8, 9, 10, 11) +
                 __builtin_shufflevector(c, d, 4, 5, 6, 7, 12, 13, 14, 15);
    const V q = __builtin_shufflevector(ab, cd, 0, 1, 8, 9, 4, 5, 12, 13) +
                __builtin_shufflevector(ab, cd, 2, 3, 10, 11, 6, 7, 14, 15);
    const V r = __builtin_shufflevector(q, q, 0, 2, 0, 2, 4, 6, 4, 6) +
                __builtin_shufflevector(q, q, 1, 3, 1, 3, 5, 7, 5, 7);
    const auto sums = __builtin_shufflevector(r, r, 0, 4, 1, 5);
    *sa = sums[0];
    *sb = sums[1];
    *sc = sums[2];
    *sd = sums[3];
  } else if constexpr (kLanes == 4) {
    const V ab =
        __builtin_shufflevector(a, b, 0, 1, 4, 5) + __builtin_shufflevector(a, b, 2, 3, 6, 7);
    const V cd =
        __builtin_shufflevector(c, d, 0, 1, 4, 5) + __builtin_shufflevector(c, d, 2, 3, 6, 7);
    const V sums =
        __builtin_shufflevector(ab, cd, 0, 2, 4, 6) + __builtin_shufflevector(ab, cd, 1, 3, 5, 7);
    *sa = sums[0];
    *sb = sums[1];
    *sc = sums[2];
    *sd = sums[3];
  } else {
    *sa = horizontalSum(a);
    *sb = horizontalSum(b);
    *sc = horizontalSum(c);
    *sd = horizontalSum(d);
  }
}

// horizontalSum4's four sums stored side by side at out.
template <typename V, typename Lane>
inline void horizontalSum4To(V a, V b, V c, V d, Lane* out) {
  Lane sums[4];
  horizontalSum4(a, b, c, d, &sums[0], &sums[1], &sums[2], &sums[3]);
  std::memcpy(out, sums, sizeof sums);
}

#if defined(KERNEL_WIDE_DOTS)
// Rows of at least this many vectors take the wide registers: on shorter
// ones taking the halves apart again costs what the wide operations save
// (measured: six vectors, 48 floats or 24 doubles, ran 5 to 9 per cent
// slower so, seven and more faster).
inline constexpr std::int64_t kWideRows = 7;
#endif

// One window against one row (dotLanes: the lanes' sums, dot: their
// total), summed in exactly the order of dot2 and
// dot2x2 (even vectors in one accumulator, odd ones in another, a last odd
// vector into the first): whichever kernel a slice's layout picks for an
// output, it gets the same bits, so the output never depends on how the
// work is cut. n is a multiple of kTapAlignment, so of every vector's width.
template <typename T>
inline typename VectorOf<T>::type dotLanes(const T* __restrict a, const T* __restrict b,
                                           std::int64_t n) {
  using V = typename VectorOf<T>::type;
  constexpr std::int64_t kStep = sizeof(V) / sizeof(T);
  std::int64_t j = 0;
  V p0 = {}, p1 = {};
#if defined(KERNEL_WIDE_DOTS)
  // p0 and p1 as the halves of one register of twice the width.
  if (n >= kWideRows * kStep) {
    typename WideOf<T>::type p = {};
    for (; j + 2 * kStep <= n; j += 2 * kStep) p += loadWide(a + j) * loadWide(b + j);
    splitPair<T>(p, p0, p1);
  }
#endif
  for (; j + 2 * kStep <= n; j += 2 * kStep) {
    p0 += load(a + j) * load(b + j);
    p1 += load(a + j + kStep) * load(b + j + kStep);
  }
  if (j < n) p0 += load(a + j) * load(b + j);
  return p0 + p1;
}

template <typename T>
inline T dot(const T* __restrict a, const T* __restrict b, std::int64_t n) {
  return horizontalSum(dotLanes(a, b, n));
}

// Four dot products of one window with four rows n apart, the window read
// once; two accumulators per row.
template <typename T>
inline void dot4(const T* __restrict a, const T* __restrict b, std::int64_t n, T out[4]) {
  using V = typename VectorOf<T>::type;
  constexpr std::int64_t kStep = sizeof(V) / sizeof(T);
  V acc[4][2] = {};
  std::int64_t j = 0;
  for (; j + 2 * kStep <= n; j += 2 * kStep) {
    const V x0 = load(a + j);
    const V x1 = load(a + j + kStep);
    for (int k = 0; k < 4; ++k) {
      acc[k][0] += x0 * load(b + k * n + j);
      acc[k][1] += x1 * load(b + k * n + j + kStep);
    }
  }
  for (; j < n; j += kStep) {
    const V x0 = load(a + j);
    for (int k = 0; k < 4; ++k) acc[k][0] += x0 * load(b + k * n + j);
  }
  horizontalSum4(acc[0][0] + acc[0][1], acc[1][0] + acc[1][1], acc[2][0] + acc[2][1],
                 acc[3][0] + acc[3][1], &out[0], &out[1], &out[2], &out[3]);
}

// dot2's two sums before their lanes are added.
template <typename T, typename V>
inline void dot2Lanes(const T* __restrict a0, const T* __restrict a1, const T* __restrict b,
                      std::int64_t n, V& s0, V& s1) {
  constexpr std::int64_t kStep = sizeof(V) / sizeof(T);
  std::int64_t j = 0;
  V p0 = {}, p1 = {}, q0 = {}, q1 = {};
#if defined(KERNEL_WIDE_DOTS)
  if (n >= kWideRows * kStep) {
    using W = typename WideOf<T>::type;
    W p = {}, q = {};
    for (; j + 2 * kStep <= n; j += 2 * kStep) {
      const W c = loadWide(b + j);
      p += loadWide(a0 + j) * c;
      q += loadWide(a1 + j) * c;
    }
    splitPair<T>(p, p0, p1);
    splitPair<T>(q, q0, q1);
  }
#endif
  for (; j + 2 * kStep <= n; j += 2 * kStep) {
    const V c0 = load(b + j);
    const V c1 = load(b + j + kStep);
    p0 += load(a0 + j) * c0;
    p1 += load(a0 + j + kStep) * c1;
    q0 += load(a1 + j) * c0;
    q1 += load(a1 + j + kStep) * c1;
  }
  if (j < n) {
    const V c0 = load(b + j);
    p0 += load(a0 + j) * c0;
    q0 += load(a1 + j) * c0;
  }
  s0 = p0 + p1;
  s1 = q0 + q1;
}

// Two windows against one row: the row is loaded once for both channels.
template <typename T>
inline void dot2(const T* __restrict a0, const T* __restrict a1, const T* __restrict b,
                 std::int64_t n, T* out0, T* out1) {
  typename VectorOf<T>::type s0, s1;
  dot2Lanes(a0, a1, b, n, s0, s1);
  *out0 = horizontalSum(s0);
  *out1 = horizontalSum(s1);
}

// Two outputs of one row for two channels: each coefficient loaded serves
// four windows, so the loop is bound by the multiply-adds rather than by
// the loads (two windows per coefficient load were two loads per
// multiply-add).
template <typename T>
inline void dot2x2(const T* __restrict a0, const T* __restrict a1, const T* __restrict b0,
                   const T* __restrict b1, const T* __restrict row, std::int64_t n, T* outA0,
                   T* outA1, T* outB0, T* outB1) {
  using V = typename VectorOf<T>::type;
  constexpr std::int64_t kStep = sizeof(V) / sizeof(T);
  std::int64_t j = 0;
  V pa0 = {}, pa1 = {}, pb0 = {}, pb1 = {}, qa0 = {}, qa1 = {}, qb0 = {}, qb1 = {};
#if defined(KERNEL_WIDE_DOTS)
  // Each p and q pair (the even and the odd vectors) as the halves of one
  // register of twice the width.
  if (n >= kWideRows * kStep) {
    using W = typename WideOf<T>::type;
    W a0s = {}, a1s = {}, b0s = {}, b1s = {};
    for (; j + 2 * kStep <= n; j += 2 * kStep) {
      const W c = loadWide(row + j);
      a0s += loadWide(a0 + j) * c;
      a1s += loadWide(a1 + j) * c;
      b0s += loadWide(b0 + j) * c;
      b1s += loadWide(b1 + j) * c;
    }
    splitPair<T>(a0s, pa0, qa0);
    splitPair<T>(a1s, pa1, qa1);
    splitPair<T>(b0s, pb0, qb0);
    splitPair<T>(b1s, pb1, qb1);
  }
#endif
  for (; j + 2 * kStep <= n; j += 2 * kStep) {
    const V c0 = load(row + j);
    const V c1 = load(row + j + kStep);
    pa0 += load(a0 + j) * c0;
    pa1 += load(a1 + j) * c0;
    pb0 += load(b0 + j) * c0;
    pb1 += load(b1 + j) * c0;
    qa0 += load(a0 + j + kStep) * c1;
    qa1 += load(a1 + j + kStep) * c1;
    qb0 += load(b0 + j + kStep) * c1;
    qb1 += load(b1 + j + kStep) * c1;
  }
  if (j < n) {
    const V c0 = load(row + j);
    pa0 += load(a0 + j) * c0;
    pa1 += load(a1 + j) * c0;
    pb0 += load(b0 + j) * c0;
    pb1 += load(b1 + j) * c0;
  }
  horizontalSum4(pa0 + qa0, pa1 + qa1, pb0 + qb0, pb1 + qb1, outA0, outA1, outB0, outB1);
}

template <typename T>
inline void exactSliceOf(const T* window, std::int64_t channelStride, int channels, const T* table,
                         std::int64_t taps, const std::int64_t* offsets, const std::int64_t* rows,
                         std::int64_t count, std::int64_t period, T* const* out) {
  const std::int64_t firsts = period < count ? period : count;
  for (std::int64_t first = 0; first < firsts; ++first) {
    const T* row = table + rows[first] * taps;
    // Outputs i and i + period share the row: two of them at a time.
    for (int c = 0; c + 1 < channels; c += 2) {
      const T* w0 = window + c * channelStride;
      const T* w1 = w0 + channelStride;
      std::int64_t i = first;
      for (; i + period < count; i += 2 * period) {
        const std::int64_t k = i + period;
        dot2x2(w0 + offsets[i], w1 + offsets[i], w0 + offsets[k], w1 + offsets[k], row, taps,
               &out[c][i], &out[c + 1][i], &out[c][k], &out[c + 1][k]);
      }
      if (i < count) dot2(w0 + offsets[i], w1 + offsets[i], row, taps, &out[c][i], &out[c + 1][i]);
    }
    if (channels % 2 == 0) continue;
    // The unpaired channel takes two outputs of the row at a time, for the
    // same sharing of each coefficient (a short row alone would be one
    // serial chain of multiply-adds).
    const int c = channels - 1;
    const T* w = window + c * channelStride;
    std::int64_t i = first;
    for (; i + period < count; i += 2 * period)
      dot2(w + offsets[i], w + offsets[i + period], row, taps, &out[c][i], &out[c][i + period]);
    if (i < count) out[c][i] = dot(w + offsets[i], row, taps);
  }
}

// The same outputs in their own order, four at a time per channel, for
// short rows: a whole table of them stays in the nearest cache, and the
// four sums of a channel are added and stored together. Each output is
// summed exactly as in exactSliceOf.
template <typename T, std::int64_t kTaps>
void exactSliceInOrder(const T* window, std::int64_t channelStride, int channels, const T* table,
                       const std::int64_t* offsets, const std::int64_t* rows, std::int64_t count,
                       T* const* out) {
  using V = typename VectorOf<T>::type;
  constexpr std::int64_t taps = kTaps;
  int c = 0;
  for (; c + 1 < channels; c += 2) {
    const T* w0 = window + c * channelStride;
    const T* w1 = w0 + channelStride;
    std::int64_t i = 0;
    for (; i + 4 <= count; i += 4) {
      V first[4], second[4];
      for (int o = 0; o < 4; ++o)
        dot2Lanes(w0 + offsets[i + o], w1 + offsets[i + o], table + rows[i + o] * taps, taps,
                  first[o], second[o]);
      horizontalSum4To(first[0], first[1], first[2], first[3], out[c] + i);
      horizontalSum4To(second[0], second[1], second[2], second[3], out[c + 1] + i);
    }
    for (; i < count; ++i)
      dot2(w0 + offsets[i], w1 + offsets[i], table + rows[i] * taps, taps, &out[c][i],
           &out[c + 1][i]);
  }
  if (c == channels) return;
  const T* w = window + c * channelStride;
  std::int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    V sums[4];
    for (int o = 0; o < 4; ++o)
      sums[o] = dotLanes(w + offsets[i + o], table + rows[i + o] * taps, taps);
    horizontalSum4To(sums[0], sums[1], sums[2], sums[3], out[c] + i);
  }
  for (; i < count; ++i) out[c][i] = dot(w + offsets[i], table + rows[i] * taps, taps);
}

// The short rows of the filters after an FFT stage (up to 32 taps) with
// their lengths as constants, so that the loops unroll: one channel in
// output order, more by rows (where each coefficient loaded serves four
// outputs). Other lengths by rows. The sums are the same in every case.
template <typename T, std::int64_t kTaps>
void shortExactSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                     const std::int64_t* offsets, const std::int64_t* rows, std::int64_t count,
                     std::int64_t period, T* const* out) {
  if (channels == 1)
    exactSliceInOrder<T, kTaps>(window, channelStride, channels, table, offsets, rows, count, out);
  else
    exactSliceOf(window, channelStride, channels, table, kTaps, offsets, rows, count, period, out);
}

template <typename T>
void exactSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                std::int64_t taps, const std::int64_t* offsets, const std::int64_t* rows, const T*,
                std::int64_t count, std::int64_t period, T* const* out) {
  switch (taps) {
    case 16:
      return shortExactSlice<T, 16>(window, channelStride, channels, table, offsets, rows, count,
                                    period, out);
    case 24:
      return shortExactSlice<T, 24>(window, channelStride, channels, table, offsets, rows, count,
                                    period, out);
    case 32:
      return shortExactSlice<T, 32>(window, channelStride, channels, table, offsets, rows, count,
                                    period, out);
    default:
      return exactSliceOf(window, channelStride, channels, table, taps, offsets, rows, count,
                          period, out);
  }
}

#if defined(KERNEL_WIDE_DOTS)
// The short rows with two outputs side by side in one register of twice
// the width (the lower half one output's lanes, the upper half the
// other's), each half's lanes exactly those of dot2Lanes and summed in its
// order, so that the bits are shortExactSlice's with half its multiplies
// and additions. What bounds these loops is the loads (two per cycle, and
// a load across a cache line counts twice), so the rows are loaded once
// for all the outputs that share them and kept in registers, and the
// outputs are taken in their own order, so that their sums are stored four
// at a time.

// The vectors at p and at q as one register, q's loaded straight into the
// upper half. (Written as a vector shuffle, this had the compiler load
// each half apart and shuffle it into place: one more operation per vector
// than the multiply it feeds.) The masked form keeps every lane; the plain
// one leaves GCC 12 an undefined source it warns about.
inline constexpr __mmask8 kAllLanes = 0xFF;

template <typename T>
inline typename WideOf<T>::type loadPair(const T* p, const T* q) {
  const __m512d low = _mm512_castpd256_pd512(_mm256_loadu_pd(reinterpret_cast<const double*>(p)));
  const __m512d both = _mm512_maskz_insertf64x4(
      kAllLanes, low, _mm256_loadu_pd(reinterpret_cast<const double*>(q)), 1);
  typename WideOf<T>::type w;
  std::memcpy(&w, &both, sizeof w);
  return w;
}

// Rows of at most this many vectors are kept in registers, four at a time
// with their pairs (longer ones would not fit in the 32 registers).
inline constexpr std::int64_t kPairedRowVectors = 4;

template <typename T>
constexpr bool pairsRows(std::int64_t taps) {
  return (taps == 16 || taps == 24 || taps == 32) && taps / kLanesOf<T> <= kPairedRowVectors;
}

// dot2Lanes's two sums (of windows a and b against row vectors r, the
// pairs of the two outputs' rows) side by side: even vectors and a last
// odd one in one accumulator, odd ones in another.
template <typename T, std::int64_t kTaps>
inline typename WideOf<T>::type pairDotLanes(const T* __restrict a, const T* __restrict b,
                                             const typename WideOf<T>::type* r) {
  using W = typename WideOf<T>::type;
  constexpr std::int64_t kStep = kLanesOf<T>;
  constexpr std::int64_t kVectors = kTaps / kStep;
  W p = {}, q = {};
  std::int64_t k = 0;
  for (; k + 1 < kVectors; k += 2) {
    p += loadPair(a + k * kStep, b + k * kStep) * r[k];
    q += loadPair(a + (k + 1) * kStep, b + (k + 1) * kStep) * r[k + 1];
  }
  if (k < kVectors) p += loadPair(a + k * kStep, b + k * kStep) * r[k];
  return p + q;
}

// The sums of four pairs (x[o]: the lanes of outputs a_o and b_o as
// pairDotLanes gives them), each half added in exactly horizontalSum's
// order, in the lanes a_0..a_3 b_0..b_3. The halvings run on all
// four pairs at once: upper quarter onto lower quarter of each half, then
// within each 16-byte lane, ending in the outputs' order.
template <typename T>
inline auto pairsSum4(const typename WideOf<T>::type x[4]) {
  using W = typename WideOf<T>::type;
  if constexpr (kLanesOf<T> == 8) {
    // Per 16-byte lane, the halvings of [a0 | b0 | a1 | b1] and of
    // [a2 | b2 | a3 | b3].
    const W h01 = __builtin_shufflevector(x[0], x[1], 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24,
                                          25, 26, 27) +
                  __builtin_shufflevector(x[0], x[1], 4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23,
                                          28, 29, 30, 31);
    const W h23 = __builtin_shufflevector(x[2], x[3], 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24,
                                          25, 26, 27) +
                  __builtin_shufflevector(x[2], x[3], 4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23,
                                          28, 29, 30, 31);
    // [a0 a0 a2 a2 | b0 b0 b2 b2 | a1 a1 a3 a3 | b1 b1 b3 b3]
    const W g = __builtin_shufflevector(h01, h23, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13,
                                        28, 29) +
                __builtin_shufflevector(h01, h23, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14,
                                        15, 30, 31);
    // [a0 a1 a2 a3 b0 b1 b2 b3]
    const auto sums = __builtin_shufflevector(g, g, 0, 8, 2, 10, 4, 12, 6, 14) +
                      __builtin_shufflevector(g, g, 1, 9, 3, 11, 5, 13, 7, 15);
    return sums;
  } else {
    // [a0 | b0 | a1 | b1] and [a2 | b2 | a3 | b3], halved per 16-byte lane.
    const W h01 = __builtin_shufflevector(x[0], x[1], 0, 1, 4, 5, 8, 9, 12, 13) +
                  __builtin_shufflevector(x[0], x[1], 2, 3, 6, 7, 10, 11, 14, 15);
    const W h23 = __builtin_shufflevector(x[2], x[3], 0, 1, 4, 5, 8, 9, 12, 13) +
                  __builtin_shufflevector(x[2], x[3], 2, 3, 6, 7, 10, 11, 14, 15);
    // [a0 a1 a2 a3 b0 b1 b2 b3]
    const W sums = __builtin_shufflevector(h01, h23, 0, 4, 8, 12, 2, 6, 10, 14) +
                   __builtin_shufflevector(h01, h23, 1, 5, 9, 13, 3, 7, 11, 15);
    return sums;
  }
}

// pairsSum4's sums stored, a_0..a_3 at a, b_0..b_3 at b.
template <typename T>
inline void pairsSum4To(const typename WideOf<T>::type x[4], T* a, T* b) {
  const auto sums = pairsSum4<T>(x);
  std::memcpy(a, &sums, 4 * sizeof(T));
  std::memcpy(b, reinterpret_cast<const unsigned char*>(&sums) + 4 * sizeof(T), 4 * sizeof(T));
}

// Outputs in blocks of consecutive rows (the block, then the block `period`
// further on, which uses the same rows), two outputs side by side against
// their rows: with kApart 0 a channel pair (windows wa and wb, outputs to
// outA and outB), each output's two channels against its row in both
// halves; with kApart 4 one channel (wa = wb, outA = outB), outputs o and
// o + 4 of a block of eight against their two rows.
template <typename T, std::int64_t kTaps, int kApart, typename Offsets>
void pairsByBlocks(const T* wa, const T* wb, const T* table, Offsets offsets,
                   const std::int64_t* rows, std::int64_t count, std::int64_t period, T* outA,
                   T* outB) {
  using W = typename WideOf<T>::type;
  constexpr std::int64_t kStep = kLanesOf<T>;
  constexpr std::int64_t kVectors = kTaps / kStep;
  constexpr std::int64_t kBlock = 4 + kApart;
  // An output the blocks leave over, alone (with its pair's other channel).
  const auto single = [&](std::int64_t i) {
    const T* row = table + rows[i] * kTaps;
    if constexpr (kApart == 0)
      dot2(wa + offsets[i], wb + offsets[i], row, kTaps, &outA[i], &outB[i]);
    else
      outA[i] = dot(wa + offsets[i], row, kTaps);
  };
  const std::int64_t firsts = period < count ? period : count;
  std::int64_t first = 0;
  for (; first + kBlock <= firsts; first += kBlock) {
    W r[4][kVectors];
    for (int o = 0; o < 4; ++o)
      for (std::int64_t k = 0; k < kVectors; ++k)
        r[o][k] = loadPair(table + rows[first + o] * kTaps + k * kStep,
                           table + rows[first + o + kApart] * kTaps + k * kStep);
    std::int64_t i = first;
    for (; i + kBlock <= count; i += period) {
      W x[4];
      for (int o = 0; o < 4; ++o)
        x[o] = pairDotLanes<T, kTaps>(wa + offsets[i + o], wb + offsets[i + o + kApart], r[o]);
      pairsSum4To<T>(x, outA + i, outB + i + kApart);
    }
    for (; i < count; ++i) single(i);
  }
  for (; first < firsts; ++first)
    for (std::int64_t i = first; i < count; i += period) single(i);
}

// Offsets are the slice's (const std::int64_t*) or ShiftedOffsets.
template <typename T, std::int64_t kTaps, typename Offsets>
void pairedShortSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                      Offsets offsets, const std::int64_t* rows, std::int64_t count,
                      std::int64_t period, T* const* out) {
  int c = 0;
  for (; c + 1 < channels; c += 2) {
    const T* w0 = window + c * channelStride;
    pairsByBlocks<T, kTaps, 0>(w0, w0 + channelStride, table, offsets, rows, count, period, out[c],
                               out[c + 1]);
  }
  if (c < channels) {
    const T* w = window + c * channelStride;
    pairsByBlocks<T, kTaps, 4>(w, w, table, offsets, rows, count, period, out[c], out[c]);
  }
}

// exactSlice for rows that pairsRows admits.
template <typename T>
void pairedExactSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                      std::int64_t taps, const std::int64_t* offsets, const std::int64_t* rows,
                      const T* fractions, std::int64_t count, std::int64_t period, T* const* out) {
  switch (taps) {
    case 16:
      return pairedShortSlice<T, 16>(window, channelStride, channels, table, offsets, rows, count,
                                     period, out);
    case 24:
      if constexpr (pairsRows<T>(24))
        return pairedShortSlice<T, 24>(window, channelStride, channels, table, offsets, rows, count,
                                       period, out);
      break;
    case 32:
      if constexpr (pairsRows<T>(32))
        return pairedShortSlice<T, 32>(window, channelStride, channels, table, offsets, rows, count,
                                       period, out);
      break;
    default:
      break;
  }
  exactSlice(window, channelStride, channels, table, taps, offsets, rows, fractions, count, period,
             out);
}

// The offsets of a shifted kernel (ShiftedSliceKernel), added as they are
// read. (Only here: carried through the other kernels, the shift took a
// register that their loops missed, several per cent on the long rows.)
struct ShiftedOffsets {
  const std::int64_t* positions = nullptr;
  std::int64_t shift = 0;

  std::int64_t operator[](std::int64_t i) const { return positions[i] + shift; }
};

// The shifted exact kernel of rows of kTaps taps (pairsRows admits them).
template <typename T, std::int64_t kTaps>
void shiftedPairedSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                        std::int64_t, const std::int64_t* positions, std::int64_t shift,
                        const std::int64_t* rows, std::int64_t count, std::int64_t period,
                        T* const* out) {
  pairedShortSlice<T, kTaps>(window, channelStride, channels, table,
                             ShiftedOffsets{positions, shift}, rows, count, period, out);
}

template <typename T>
ShiftedSliceKernel<T> shiftedPairedSliceFor(std::int64_t taps) {
  if (!pairsRows<T>(taps)) return nullptr;
  switch (taps) {
    case 16:
      return &shiftedPairedSlice<T, 16>;
    case 24:
      if constexpr (pairsRows<T>(24)) return &shiftedPairedSlice<T, 24>;
      return nullptr;
    default:
      if constexpr (pairsRows<T>(32)) return &shiftedPairedSlice<T, 32>;
      return nullptr;
  }
}
#endif

template <typename V>
inline V reversed(V v) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(v[0]));
  V r;
  for (int l = 0; l < kLanes; ++l) r[l] = v[kLanes - 1 - l];
  return r;
}

// A folded row for two windows: centre0 and centre1 point at the samples
// under the row's centre; each pair of samples the same distance before and
// after is added, then multiplied once.
template <typename T>
inline void foldedDot2(const T* __restrict centre0, const T* __restrict centre1,
                       const T* __restrict g, std::int64_t n, T* out0, T* out1) {
  using V = typename VectorOf<T>::type;
  constexpr std::int64_t kStep = sizeof(V) / sizeof(T);
  V p0 = {}, p1 = {}, q0 = {}, q1 = {};
  std::int64_t e = 0;
  for (; e + 2 * kStep <= n; e += 2 * kStep) {
    const V c0 = load(g + e);
    const V c1 = load(g + e + kStep);
    p0 += (load(centre0 + 1 + e) + reversed(load(centre0 - e - kStep))) * c0;
    p1 += (load(centre0 + 1 + e + kStep) + reversed(load(centre0 - e - 2 * kStep))) * c1;
    q0 += (load(centre1 + 1 + e) + reversed(load(centre1 - e - kStep))) * c0;
    q1 += (load(centre1 + 1 + e + kStep) + reversed(load(centre1 - e - 2 * kStep))) * c1;
  }
  if (e < n) {
    const V c0 = load(g + e);
    p0 += (load(centre0 + 1 + e) + reversed(load(centre0 - e - kStep))) * c0;
    q0 += (load(centre1 + 1 + e) + reversed(load(centre1 - e - kStep))) * c0;
  }
  *out0 = horizontalSum(p0 + p1) + g[n] * centre0[0];
  *out1 = horizontalSum(q0 + q1) + g[n] * centre1[0];
}

// One window against a folded row of n pair coefficients. Pair e is the
// samples e + 1 after `centre` and e + 1 - Half before it: a row folded
// about the sample under `centre` (Half 0), whose own coefficient follows
// the pairs, or about the point halfway to the next sample (Half 1), which
// has no centre sample.
template <int Half, typename T>
inline T foldedDot(const T* __restrict centre, const T* __restrict g, std::int64_t n) {
  using V = typename VectorOf<T>::type;
  constexpr std::int64_t kStep = sizeof(V) / sizeof(T);
  V p0 = {}, p1 = {}, p2 = {}, p3 = {};
  std::int64_t e = 0;
  for (; e + 4 * kStep <= n; e += 4 * kStep) {
    p0 += (load(centre + 1 + e) + reversed(load(centre - e - kStep + Half))) * load(g + e);
    p1 += (load(centre + 1 + e + kStep) + reversed(load(centre - e - 2 * kStep + Half))) *
          load(g + e + kStep);
    p2 += (load(centre + 1 + e + 2 * kStep) + reversed(load(centre - e - 3 * kStep + Half))) *
          load(g + e + 2 * kStep);
    p3 += (load(centre + 1 + e + 3 * kStep) + reversed(load(centre - e - 4 * kStep + Half))) *
          load(g + e + 3 * kStep);
  }
  for (; e < n; e += kStep)
    p0 += (load(centre + 1 + e) + reversed(load(centre - e - kStep + Half))) * load(g + e);
  if constexpr (Half == 0) {
    return horizontalSum((p0 + p1) + (p2 + p3)) + g[n] * centre[0];
  } else {
    return horizontalSum((p0 + p1) + (p2 + p3));
  }
}

// Folded rows (fractions unused): `window` is already moved to the row's
// centre, outputs are grouped by row as in exactSlice, and rows are
// kTapAlignment + taps apart.
template <typename T>
void symmetricSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                    std::int64_t taps, const std::int64_t* offsets, const std::int64_t* rows,
                    const T*, std::int64_t count, std::int64_t period, T* const* out) {
  const std::int64_t firsts = period < count ? period : count;
  for (std::int64_t first = 0; first < firsts; ++first) {
    const T* g = table + rows[first] * (taps + kTapAlignment);
    if (rows[first] == 0) {
      for (std::int64_t i = first; i < count; i += period) {
        const T* w = window + offsets[i];
        int c = 0;
        for (; c + 1 < channels; c += 2)
          foldedDot2(w + c * channelStride, w + (c + 1) * channelStride, g, taps, &out[c][i],
                     &out[c + 1][i]);
        if (c < channels) out[c][i] = foldedDot<0>(w + c * channelStride, g, taps);
      }
    } else {
      for (std::int64_t i = first; i < count; i += period)
        for (int c = 0; c < channels; ++c)
          out[c][i] = foldedDot<1>(window + offsets[i] + c * channelStride, g, taps);
    }
  }
}

#if defined(KERNEL_WIDE_DOTS)
// The folded rows of an integer decimation (L = 1: every output on row 0)
// with two outputs of one channel side by side in one register of twice
// the width, outputs o and o + 4 of a block of eight, as the short exact
// rows pair theirs (pairsByBlocks). Each half's lanes are those of
// foldedDot2 (kAccumulators 2, a channel of a pair) or of foldedDot<0> (4,
// the unpaired channel), summed in its order, so the bits are
// symmetricSlice's. The row stays in registers, copied into both halves,
// for the whole slice: the loads left are the windows'.
template <typename T>
constexpr bool pairsFoldedRows(std::int64_t taps) {
  return (taps == 16 || taps == 24 || taps == 32) && taps / kLanesOf<T> <= 2 * kPairedRowVectors;
}

// Each half of a pair reversed (reversed, on both vectors at once).
template <typename W>
inline W reversedHalves(W v) {
  if constexpr (sizeof(W) / sizeof(v[0]) == 16)
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  else
    return __builtin_shufflevector(v, v, 3, 2, 1, 0, 7, 6, 5, 4);
}

// The lanes of two folded outputs before their halves are summed, from
// their pairs' sample vectors after (ahead[k]) and reversed before
// (behind[k]) the centres and the row vectors r, in foldedDot2's order
// (kAccumulators 2) or foldedDot<0>'s (4).
template <int kAccumulators, std::int64_t kVectors, typename W>
inline W foldedLanes(const W* ahead, const W* behind, const W* r) {
  const auto term = [&](std::int64_t k) { return (ahead[k] + behind[k]) * r[k]; };
  W p[kAccumulators] = {};
  std::int64_t k = 0;
  for (; k + kAccumulators <= kVectors; k += kAccumulators)
    for (int s = 0; s < kAccumulators; ++s) p[s] += term(k + s);
  if constexpr (kAccumulators == 2) {
    if (k < kVectors) p[0] += term(k);
    return p[0] + p[1];
  } else {
    for (; k < kVectors; ++k) p[0] += term(k);
    return (p[0] + p[1]) + (p[2] + p[3]);
  }
}

// foldedLanes of the outputs with centres a and b, their vectors loaded.
template <typename T, std::int64_t kTaps, int kAccumulators>
inline typename WideOf<T>::type foldedPairLanes(const T* __restrict a, const T* __restrict b,
                                                const typename WideOf<T>::type* r) {
  using W = typename WideOf<T>::type;
  constexpr std::int64_t kStep = kLanesOf<T>;
  constexpr std::int64_t kVectors = kTaps / kStep;
  W ahead[kVectors], behind[kVectors];
  for (std::int64_t k = 0; k < kVectors; ++k) {
    const std::int64_t e = k * kStep;
    ahead[k] = loadPair(a + 1 + e, b + 1 + e);
    behind[k] = reversedHalves(loadPair(a - e - kStep, b - e - kStep));
  }
  return foldedLanes<kAccumulators, kVectors>(ahead, behind, r);
}

// The upper half of `low` beside the lower half of `high`: the vector half
// a vector on from low's start, of two loaded a vector apart.
template <typename W>
inline W halfwayOf(W low, W high) {
  return __builtin_shufflevector(low, high, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                 22, 23);
}

// The centre samples of eight outputs of a halving in float (pairsAdjacent)
// from `centre` on, every other sample.
inline FloatVector centresOf(const float* centre) {
  const WideOf<float>::type run = loadWide(centre);
  return __builtin_shufflevector(run, run, 0, 2, 4, 6, 8, 10, 12, 14);
}

// One channel's outputs of a slice, eight at a time, the rest alone. The
// pairs' samples as in foldedPairLanes, or, kAdjacent, with rows of two or
// three vectors (the halvings' in float), as a run: a block's windows are
// a vector and a half on from the block before's, so of each window's
// vectors after the centre and before it only the farthest out is loaded,
// the others are the block before's and a shuffle of the two.
template <typename T, std::int64_t kTaps, int kAccumulators, bool kAdjacent>
void foldedPairsOf(const T* w, const T* g, const std::int64_t* offsets, std::int64_t count,
                   T* out) {
  using W = typename WideOf<T>::type;
  constexpr std::int64_t kStep = kLanesOf<T>;
  constexpr std::int64_t kVectors = kTaps / kStep;
  constexpr bool kRun = kAdjacent && (kVectors == 2 || kVectors == 3);
  W r[kVectors];
  for (std::int64_t k = 0; k < kVectors; ++k) r[k] = loadPair(g + k * kStep, g + k * kStep);
  const T centre = g[kTaps];
  // kRun: the block before's farthest vectors after and before each centre
  // (those of the first block's from its own samples: the upper halves
  // only where two vectors do not reach them).
  W lastAhead[4], lastBehind[4];
  if constexpr (kRun) {
    for (int o = 0; o < 4; ++o) {
      const T* a = w + offsets[o];
      if constexpr (kVectors == 3) {
        lastAhead[o] = loadWide(a + 1);
        lastBehind[o] = reversedHalves(loadWide(a - 3 * kStep));
      } else {
        lastAhead[o] = loadPair(a + 1, a + 1);
        lastBehind[o] = reversedHalves(loadPair(a - 2 * kStep, a - 2 * kStep));
      }
    }
  }
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    W x[4];
    for (int o = 0; o < 4; ++o) {
      const T* a = w + offsets[i + o];
      if constexpr (kRun) {
        W ahead[kVectors], behind[kVectors];
        ahead[kVectors - 1] = loadWide(a + 1 + (kVectors - 1) * kStep);
        ahead[kVectors - 2] = halfwayOf(lastAhead[o], ahead[kVectors - 1]);
        behind[0] = reversedHalves(loadWide(a - kStep));
        behind[1] = halfwayOf(lastBehind[o], behind[0]);
        if constexpr (kVectors == 3) {
          ahead[0] = lastAhead[o];
          behind[2] = lastBehind[o];
        }
        lastAhead[o] = ahead[kVectors - 1];
        lastBehind[o] = behind[0];
        x[o] = foldedLanes<kAccumulators, kVectors>(ahead, behind, r);
      } else {
        x[o] = foldedPairLanes<T, kTaps, kAccumulators>(a, w + offsets[i + o + 4], r);
      }
    }
    const auto sums = pairsSum4<T>(x);
    // The centre samples of the eight outputs, for the centre coefficient.
    decltype(sums + sums) samples;
    if constexpr (kAdjacent) {
      samples = centresOf(w + offsets[i]);
    } else {
      for (int o = 0; o < 8; ++o) samples[o] = w[offsets[i + o]];
    }
    store(out + i, sums + centre * samples);
  }
  if constexpr (kAccumulators == 4)
    for (; i < count; ++i) out[i] = foldedDot<0>(w + offsets[i], g, kTaps);
}

template <typename T, std::int64_t kTaps, bool kAdjacent>
void pairedFoldedSliceOf(const T* window, std::int64_t channelStride, int channels, const T* g,
                         const std::int64_t* offsets, std::int64_t count, T* const* out) {
  const std::int64_t blocked = count - count % 8;
  int c = 0;
  for (; c + 1 < channels; c += 2) {
    const T* w0 = window + c * channelStride;
    const T* w1 = w0 + channelStride;
    foldedPairsOf<T, kTaps, 2, kAdjacent>(w0, g, offsets, count, out[c]);
    foldedPairsOf<T, kTaps, 2, kAdjacent>(w1, g, offsets, count, out[c + 1]);
    for (std::int64_t i = blocked; i < count; ++i)
      foldedDot2(w0 + offsets[i], w1 + offsets[i], g, kTaps, &out[c][i], &out[c + 1][i]);
  }
  if (c < channels)
    foldedPairsOf<T, kTaps, 4, kAdjacent>(window + c * channelStride, g, offsets, count, out[c]);
}

// Whether a slice's windows are a halving's, each two samples after the
// one before: then in float an output's pair (four on) is a vector further
// on, and eight outputs' centre samples are every other of one wide load.
// (Every offset is looked at, with no early exit, so that the loop runs
// on vectors: stopping at the first difference made it a tenth of the
// kernel's time.)
inline bool pairsAdjacent(const std::int64_t* offsets, std::int64_t count) {
  std::int64_t differences = 0;
  for (std::int64_t i = 0; i < count; ++i) differences |= offsets[i] - offsets[0] - 2 * i;
  return differences == 0;
}

template <typename T, std::int64_t kTaps>
void pairedFoldedSlice(const T* window, std::int64_t channelStride, int channels, const T* g,
                       const std::int64_t* offsets, std::int64_t count, T* const* out) {
  if constexpr (std::is_same_v<T, float>) {
    if (pairsAdjacent(offsets, count))
      return pairedFoldedSliceOf<T, kTaps, true>(window, channelStride, channels, g, offsets, count,
                                                 out);
  }
  pairedFoldedSliceOf<T, kTaps, false>(window, channelStride, channels, g, offsets, count, out);
}

// symmetricSlice for rows that pairsFoldedRows admits; a slice whose
// outputs are not all on row 0 by the copy's symmetricSlice.
template <typename T>
void pairedSymmetricSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                          std::int64_t taps, const std::int64_t* offsets, const std::int64_t* rows,
                          const T* fractions, std::int64_t count, std::int64_t period,
                          T* const* out) {
  if (period == 1 && count > 0 && rows[0] == 0) {
    switch (taps) {
      case 16:
        return pairedFoldedSlice<T, 16>(window, channelStride, channels, table, offsets, count,
                                        out);
      case 24:
        if constexpr (pairsFoldedRows<T>(24))
          return pairedFoldedSlice<T, 24>(window, channelStride, channels, table, offsets, count,
                                          out);
        break;
      case 32:
        if constexpr (pairsFoldedRows<T>(32))
          return pairedFoldedSlice<T, 32>(window, channelStride, channels, table, offsets, count,
                                          out);
        break;
      default:
        break;
    }
  }
  symmetricSlice(window, channelStride, channels, table, taps, offsets, rows, fractions, count,
                 period, out);
}
#endif

template <typename T>
void interpolatedSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                       std::int64_t taps, const std::int64_t* offsets, const std::int64_t* rows,
                       const T* fractions, std::int64_t count, std::int64_t, T* const* out) {
  for (std::int64_t i = 0; i < count; ++i) {
    const T* rowSet = table + rows[i] * 4 * taps;
    const T f = fractions[i];
    for (int c = 0; c < channels; ++c) {
      T d[4];
      dot4(window + c * channelStride + offsets[i], rowSet, taps, d);
      out[c][i] = d[0] + f * (d[1] + f * (d[2] + f * d[3]));
    }
  }
}

}  // namespace KERNEL_NAMESPACE
