// The FFT's passes. Included once per kernel copy (kernel_copy.h), after
// kernel_vectors.h, so it has no include guard; KERNEL_NAMESPACE names the
// copy.
#include <cstdint>
#include <cstring>

#include "convert/fft.h"

namespace KERNEL_NAMESPACE {

// The butterflies below are written once over a value type X: a single S
// in the loops the compiler vectorises, or a whole vector V in the loops
// written on vectors (over blocks too short for one, partsPair, and in the
// 64-byte copy over longer ones). Either way each output is the
// same operations on the same values, so the bits do not depend on which
// loop computed it.

// A vector of B parts of kLanesOf<S> / B lanes each, part k read from (or
// written to) p + k * stride: the same point of B blocks side by side. By
// shuffles of the parts, which the compiler keeps in registers (a copy
// into part of a vector goes through memory).
template <typename S, int B>
struct PartOf {
  typedef S type __attribute__((vector_size(KERNEL_VECTOR_BYTES / B)));
};

// a's lanes then b's (as many as the result holds: all of both).
struct Joined {
  static constexpr int at(int i) { return i; }
};

// Lanes [First, First + n) of a, n being the result's lanes.
template <int First>
struct Slice {
  static constexpr int at(int i) { return First + i; }
};

template <typename S, int B>
inline typename VectorOf<S>::type joinedParts(const typename PartOf<S, B>::type* part) {
  using V = typename VectorOf<S>::type;
  if constexpr (B == 2) {
    return shuffled<V, Joined>(part[0], part[1]);
  } else {
    static_assert(B == 4);
    using Half = typename PartOf<S, 2>::type;
    const Half low = shuffled<Half, Joined>(part[0], part[1]);
    const Half high = shuffled<Half, Joined>(part[2], part[3]);
    return shuffled<V, Joined>(low, high);
  }
}

template <int B, typename S>
inline typename VectorOf<S>::type loadParts(const S* p, std::int64_t stride) {
  using Part = typename PartOf<S, B>::type;
  Part part[B];
  for (int k = 0; k < B; ++k) std::memcpy(&part[k], p + k * stride, sizeof(Part));
  return joinedParts<S, B>(part);
}

template <int B, typename S, typename V>
inline void storeParts(S* p, std::int64_t stride, const V& v) {
  using Part = typename PartOf<S, B>::type;
  constexpr int kPart = static_cast<int>(kLanesOf<S> / B);
  Part part[B];
  part[0] = shuffled<Part, Slice<0>>(v, v);
  part[1] = shuffled<Part, Slice<kPart>>(v, v);
  if constexpr (B == 4) {
    part[2] = shuffled<Part, Slice<2 * kPart>>(v, v);
    part[3] = shuffled<Part, Slice<3 * kPart>>(v, v);
  }
  for (int k = 0; k < B; ++k) std::memcpy(p + k * stride, &part[k], sizeof(Part));
}

// The loops below over B blocks at a time, one in each part of a vector,
// serve the passes whose inner loop is a vector's part long: half a vector
// (B = 2, a float vector's 8 lanes against the 4 points of a 16- or
// 32-point pass), and with 16 lanes a quarter too (B = 4). A block's
// twiddles are then the same part B times over.
template <typename S, int B>
inline constexpr bool kHasParts = B == 2 ? kLanesOf<S> >= 8 : kLanesOf<S> >= 16;

template <typename X>
inline void difButterfly(X& ar, X& ai, X& br, X& bi, const X& wr, const X& wi) {
  const X dr = ar - br;
  const X di = ai - bi;
  ar += br;
  ai += bi;
  br = dr * wr - di * wi;
  bi = dr * wi + di * wr;
}

template <typename X>
inline void ditButterfly(X& ar, X& ai, X& br, X& bi, const X& wr, const X& wi) {
  const X xr = br * wr + bi * wi;
  const X xi = bi * wr - br * wi;
  br = ar - xr;
  bi = ai - xi;
  ar += xr;
  ai += xi;
}

// Points x0..x3 of a group (or of several, one per lane), real parts r and
// imaginary parts i.
template <typename V>
struct Quad {
  V r0, r1, r2, r3, i0, i1, i2, i3;
};

// The twiddles of one radix-4 butterfly: W, V, W V (see difPair).
template <typename X>
struct Twiddles4 {
  X wr, wi, vr, vi, tr, ti;
};

// forwardQuad's butterflies (below, found when the template is
// instantiated), then the twiddles: ((a + c) - (b + d)) V, ((a - c) -
// i (b - d)) W and ((a - c) + i (b - d)) W V.
template <typename X>
inline void difRadix4(Quad<X>& x, const Twiddles4<X>& t) {
  forwardQuad(x);
  const X er = x.r1, ei = x.i1;
  const X fr = x.r2, fi = x.i2;
  const X gr = x.r3, gi = x.i3;
  x.r1 = er * t.vr - ei * t.vi;
  x.i1 = er * t.vi + ei * t.vr;
  x.r2 = fr * t.wr - fi * t.wi;
  x.i2 = fr * t.wi + fi * t.wr;
  x.r3 = gr * t.tr - gi * t.ti;
  x.i3 = gr * t.ti + gi * t.tr;
}

// The twiddled points r = V* b, p = W* c and t = (W V)* d, then
// inverseQuad's butterflies (below, found when the template is
// instantiated): (a + r) +- (p + t) and (a - r) +- i (p - t).
template <typename X>
inline void ditRadix4(Quad<X>& x, const Twiddles4<X>& t) {
  const X rr = x.r1 * t.vr + x.i1 * t.vi;
  const X ri = x.i1 * t.vr - x.r1 * t.vi;
  const X pr = x.r2 * t.wr + x.i2 * t.wi;
  const X pi = x.i2 * t.wr - x.r2 * t.wi;
  const X xr = x.r3 * t.tr + x.i3 * t.ti;
  const X xi = x.i3 * t.tr - x.r3 * t.ti;
  x.r1 = rr;
  x.i1 = ri;
  x.r2 = pr;
  x.i2 = pi;
  x.r3 = xr;
  x.i3 = xi;
  inverseQuad(x);
}

// With four parts (of four lanes, 16 lanes in all), loadParts and
// storeParts over neighbouring blocks are done as loads and stores of
// whole vectors whose parts are then rearranged in registers: a quarter of
// the loads and stores of a part at a time, and measured a third faster.
// The shuffles below count parts across a then b.

// The even (Parity 0) or the odd parts of a then b.
template <int Parity>
struct AlternateParts {
  static constexpr int at(int i) { return (2 * (i / 4) + Parity) * 4 + i % 4; }
};
// Part First + p / 2 of a (p even) or of b (p odd) at part p: undoes
// AlternateParts, First being 0 for the first vector, 2 for the second.
template <int N, int First>
struct PartsInterleaved {
  static constexpr int at(int i) { return (i / 4 % 2 != 0 ? N : 0) + (First + i / 8) * 4 + i % 4; }
};

// Part k of v0..v3 into v_k, as a 4 x 4 transpose of parts; its own
// inverse. Loaded from four neighbouring vectors at p, v_k is then
// loadParts<4>(p + 4k, 16).
template <typename V>
inline void transposeParts(V& v0, V& v1, V& v2, V& v3) {
  const V e01 = shuffled<V, AlternateParts<0>>(v0, v1),
          o01 = shuffled<V, AlternateParts<1>>(v0, v1);
  const V e23 = shuffled<V, AlternateParts<0>>(v2, v3),
          o23 = shuffled<V, AlternateParts<1>>(v2, v3);
  v0 = shuffled<V, AlternateParts<0>>(e01, e23);
  v2 = shuffled<V, AlternateParts<1>>(e01, e23);
  v1 = shuffled<V, AlternateParts<0>>(o01, o23);
  v3 = shuffled<V, AlternateParts<1>>(o01, o23);
}

template <typename S, typename V>
inline void loadTransposed(const S* p, V& v0, V& v1, V& v2, V& v3) {
  constexpr std::int64_t kLanes = kLanesOf<S>;
  v0 = load(p);
  v1 = load(p + kLanes);
  v2 = load(p + 2 * kLanes);
  v3 = load(p + 3 * kLanes);
  transposeParts(v0, v1, v2, v3);
}

template <typename S, typename V>
inline void storeTransposed(S* p, V v0, V v1, V v2, V v3) {
  constexpr std::int64_t kLanes = kLanesOf<S>;
  transposeParts(v0, v1, v2, v3);
  store(p, v0);
  store(p + kLanes, v1);
  store(p + 2 * kLanes, v2);
  store(p + 3 * kLanes, v3);
}

// A radix-2 step of half-size kLanesOf<S> / B, B blocks per vector.
template <typename S, bool Forward, int B>
inline void partsStep(S* re, S* im, std::int64_t n, const S* twr, const S* twi) {
  using V = typename VectorOf<S>::type;
  constexpr std::int64_t h = kLanesOf<S> / B;
  constexpr std::int64_t o = 2 * h;  // from one block to the next
  const V wr = loadParts<B>(twr, 0), wi = loadParts<B>(twi, 0);
  if constexpr (B == 4) {
    // Four blocks of 8 points in two vectors: their first halves (parts
    // 0, 2, 4, 6) and their second halves.
    constexpr int kLanes = static_cast<int>(kLanesOf<S>);
    for (std::int64_t s = 0; s < n; s += 2 * kLanes) {
      S* a = re + s;
      S* b = im + s;
      const V a0 = load(a), a1 = load(a + kLanes), b0 = load(b), b1 = load(b + kLanes);
      V ar = shuffled<V, AlternateParts<0>>(a0, a1), br = shuffled<V, AlternateParts<1>>(a0, a1);
      V ai = shuffled<V, AlternateParts<0>>(b0, b1), bi = shuffled<V, AlternateParts<1>>(b0, b1);
      if constexpr (Forward)
        difButterfly(ar, ai, br, bi, wr, wi);
      else
        ditButterfly(ar, ai, br, bi, wr, wi);
      store(a, shuffled<V, PartsInterleaved<kLanes, 0>>(ar, br));
      store(a + kLanes, shuffled<V, PartsInterleaved<kLanes, 2>>(ar, br));
      store(b, shuffled<V, PartsInterleaved<kLanes, 0>>(ai, bi));
      store(b + kLanes, shuffled<V, PartsInterleaved<kLanes, 2>>(ai, bi));
    }
    return;
  }
  for (std::int64_t s = 0; s < n; s += B * o) {
    S* a = re + s;
    S* b = im + s;
    V ar = loadParts<B>(a, o), ai = loadParts<B>(b, o);
    V br = loadParts<B>(a + h, o), bi = loadParts<B>(b + h, o);
    if constexpr (Forward)
      difButterfly(ar, ai, br, bi, wr, wi);
    else
      ditButterfly(ar, ai, br, bi, wr, wi);
    storeParts<B>(a, o, ar);
    storeParts<B>(b, o, ai);
    storeParts<B>(a + h, o, br);
    storeParts<B>(b + h, o, bi);
  }
}

// The radix-4 pass of half-size 2 kLanesOf<S> / B (quarters of
// kLanesOf<S> / B points), B blocks per vector.
template <typename S, bool Forward, int B>
inline void partsPair(S* re, S* im, std::int64_t n, const FftOf<S>& fft) {
  using V = typename VectorOf<S>::type;
  constexpr std::int64_t q = kLanesOf<S> / B;
  constexpr std::int64_t h = 2 * q;
  constexpr std::int64_t o = 2 * h;  // from one block to the next
  const Twiddles4<V> t{loadParts<B>(fft.twiddleRe() + h, 0), loadParts<B>(fft.twiddleIm() + h, 0),
                       loadParts<B>(fft.twiddleRe() + q, 0), loadParts<B>(fft.twiddleIm() + q, 0),
                       loadParts<B>(fft.tripleRe() + h, 0),  loadParts<B>(fft.tripleIm() + h, 0)};
  if constexpr (B == 4) {
    // Four blocks of 16 points in four vectors, quarter k of each into x_k.
    for (std::int64_t s = 0; s < n; s += B * o) {
      Quad<V> x;
      loadTransposed(re + s, x.r0, x.r1, x.r2, x.r3);
      loadTransposed(im + s, x.i0, x.i1, x.i2, x.i3);
      if constexpr (Forward)
        difRadix4(x, t);
      else
        ditRadix4(x, t);
      storeTransposed(re + s, x.r0, x.r1, x.r2, x.r3);
      storeTransposed(im + s, x.i0, x.i1, x.i2, x.i3);
    }
    return;
  }
  for (std::int64_t s = 0; s < n; s += B * o) {
    S* a = re + s;
    S* b = im + s;
    Quad<V> x{loadParts<B>(a, o),         loadParts<B>(a + q, o),    loadParts<B>(a + h, o),
              loadParts<B>(a + h + q, o), loadParts<B>(b, o),        loadParts<B>(b + q, o),
              loadParts<B>(b + h, o),     loadParts<B>(b + h + q, o)};
    if constexpr (Forward)
      difRadix4(x, t);
    else
      ditRadix4(x, t);
    storeParts<B>(a, o, x.r0);
    storeParts<B>(b, o, x.i0);
    storeParts<B>(a + q, o, x.r1);
    storeParts<B>(b + q, o, x.i1);
    storeParts<B>(a + h, o, x.r2);
    storeParts<B>(b + h, o, x.i2);
    storeParts<B>(a + h + q, o, x.r3);
    storeParts<B>(b + h + q, o, x.i3);
  }
}

// Whether the passes whose inner loop holds whole vectors run on explicit
// vectors: in the 64-byte copy, where the compiler's vectorised loop keeps
// to 32-byte registers. Each lane is then the loop's point j, computed by
// the same operations as there.
inline constexpr bool kVectorLoops = KERNEL_VECTOR_BYTES >= 64;

// A step of half-size h by partsStep where its inner loop is a part of a
// vector long and the array holds a vector's worth of blocks; false, and
// nothing done, elsewhere.
template <typename S, bool Forward>
[[nodiscard]] inline bool stepOnParts(S* re, S* im, std::int64_t n, std::int64_t h, const S* wr,
                                      const S* wi) {
  if constexpr (kHasParts<S, 2>) {
    if (h == kLanesOf<S> / 2 && n >= 2 * kLanesOf<S>) {
      partsStep<S, Forward, 2>(re, im, n, wr, wi);
      return true;
    }
  }
  if constexpr (kHasParts<S, 4>) {
    if (h == kLanesOf<S> / 4 && n >= 2 * kLanesOf<S>) {
      partsStep<S, Forward, 4>(re, im, n, wr, wi);
      return true;
    }
  }
  return false;
}

// One radix-2 decimation-in-frequency step of half-size h over all blocks.
template <typename S>
inline void difStep(S* re, S* im, std::int64_t n, std::int64_t h, const S* wr, const S* wi) {
  if (stepOnParts<S, true>(re, im, n, h, wr, wi)) return;
  for (std::int64_t s = 0; s < n; s += 2 * h) {
    S* __restrict ar = re + s;
    S* __restrict ai = im + s;
    S* __restrict br = re + s + h;
    S* __restrict bi = im + s + h;
#pragma omp simd
    for (std::int64_t j = 0; j < h; ++j) difButterfly(ar[j], ai[j], br[j], bi[j], wr[j], wi[j]);
  }
}

// The radix-4 butterflies of the kLanesOf<S> points from j on of one block
// (its first point at r0 and i0).
template <bool Forward, typename S, typename V>
inline void radix4Vectors(S* r0, S* i0, std::int64_t q, std::int64_t j, const Twiddles4<V>& t) {
  const std::int64_t h = 2 * q;
  Quad<V> x{load(r0 + j), load(r0 + q + j), load(r0 + h + j), load(r0 + h + q + j),
            load(i0 + j), load(i0 + q + j), load(i0 + h + j), load(i0 + h + q + j)};
  if constexpr (Forward)
    difRadix4(x, t);
  else
    ditRadix4(x, t);
  store(r0 + j, x.r0);
  store(r0 + q + j, x.r1);
  store(r0 + h + j, x.r2);
  store(r0 + h + q + j, x.r3);
  store(i0 + j, x.i0);
  store(i0 + q + j, x.i1);
  store(i0 + h + j, x.i2);
  store(i0 + h + q + j, x.i3);
}

// radix4Pass's loop on explicit vectors, q being a multiple of the lanes;
// where it is one vector, every block has the same twiddles, loaded once.
template <typename S, bool Forward>
inline void vectorRadix4Pass(S* re, S* im, std::int64_t n, std::int64_t h, const FftOf<S>& fft) {
  using V = typename VectorOf<S>::type;
  const std::int64_t q = h / 2;
  const S* wr = fft.twiddleRe() + h;
  const S* wi = fft.twiddleIm() + h;
  const S* vr = fft.twiddleRe() + q;
  const S* vi = fft.twiddleIm() + q;
  const S* tr = fft.tripleRe() + h;
  const S* ti = fft.tripleIm() + h;
  if (q == kLanesOf<S>) {
    const Twiddles4<V> t{load(wr), load(wi), load(vr), load(vi), load(tr), load(ti)};
    for (std::int64_t s = 0; s < n; s += 2 * h) radix4Vectors<Forward>(re + s, im + s, q, 0, t);
    return;
  }
  for (std::int64_t s = 0; s < n; s += 2 * h) {
    for (std::int64_t j = 0; j < q; j += kLanesOf<S>) {
      const Twiddles4<V> t{load(wr + j), load(wi + j), load(vr + j),
                           load(vi + j), load(tr + j), load(ti + j)};
      radix4Vectors<Forward>(re + s, im + s, q, j, t);
    }
  }
}

// The radix-4 passes, forward (difPair) or inverse (ditPair), over every
// block of 2h points.
template <typename S, bool Forward>
inline void radix4Pass(S* re, S* im, std::int64_t n, std::int64_t h, const FftOf<S>& fft) {
  if constexpr (kHasParts<S, 2>) {
    if (h == kLanesOf<S> && n >= 4 * kLanesOf<S>) return partsPair<S, Forward, 2>(re, im, n, fft);
  }
  if constexpr (kHasParts<S, 4>) {
    if (h == kLanesOf<S> / 2 && n >= 4 * kLanesOf<S>)
      return partsPair<S, Forward, 4>(re, im, n, fft);
  }
  const std::int64_t q = h / 2;
  const S* __restrict wr = fft.twiddleRe() + h;
  const S* __restrict wi = fft.twiddleIm() + h;
  const S* __restrict vr = fft.twiddleRe() + q;
  const S* __restrict vi = fft.twiddleIm() + q;
  const S* __restrict tr = fft.tripleRe() + h;
  const S* __restrict ti = fft.tripleIm() + h;
  if constexpr (kVectorLoops) {
    if (q % kLanesOf<S> == 0) return vectorRadix4Pass<S, Forward>(re, im, n, h, fft);
  }
  for (std::int64_t s = 0; s < n; s += 2 * h) {
    S* __restrict r0 = re + s;
    S* __restrict i0 = im + s;
    S* __restrict r1 = re + s + q;
    S* __restrict i1 = im + s + q;
    S* __restrict r2 = re + s + h;
    S* __restrict i2 = im + s + h;
    S* __restrict r3 = re + s + h + q;
    S* __restrict i3 = im + s + h + q;
#pragma omp simd
    for (std::int64_t j = 0; j < q; ++j) {
      Quad<S> x{r0[j], r1[j], r2[j], r3[j], i0[j], i1[j], i2[j], i3[j]};
      const Twiddles4<S> t{wr[j], wi[j], vr[j], vi[j], tr[j], ti[j]};
      if constexpr (Forward)
        difRadix4(x, t);
      else
        ditRadix4(x, t);
      r0[j] = x.r0;
      i0[j] = x.i0;
      r1[j] = x.r1;
      i1[j] = x.i1;
      r2[j] = x.r2;
      i2[j] = x.i2;
      r3[j] = x.r3;
      i3[j] = x.i3;
    }
  }
}

// The steps of half-sizes h and h / 2 in one pass: for the four points a, b,
// c, d at j, j + h / 2, j + h, j + 3h / 2 of each block, with W = w(j) of
// half-size h and V = W^2,
//   j          (a + c) + (b + d)
//   j + h / 2  ((a + c) - (b + d)) V
//   j + h      ((a - c) - i (b - d)) W
//   j + 3h / 2 ((a - c) + i (b - d)) W V
template <typename S>
inline void difPair(S* re, S* im, std::int64_t n, std::int64_t h, const FftOf<S>& fft) {
  radix4Pass<S, true>(re, im, n, h, fft);
}

// One radix-2 decimation-in-time step of half-size h, conjugate twiddles.
template <typename S>
inline void ditStep(S* re, S* im, std::int64_t n, std::int64_t h, const S* wr, const S* wi) {
  if (stepOnParts<S, false>(re, im, n, h, wr, wi)) return;
  for (std::int64_t s = 0; s < n; s += 2 * h) {
    S* __restrict ar = re + s;
    S* __restrict ai = im + s;
    S* __restrict br = re + s + h;
    S* __restrict bi = im + s + h;
#pragma omp simd
    for (std::int64_t j = 0; j < h; ++j) ditButterfly(ar[j], ai[j], br[j], bi[j], wr[j], wi[j]);
  }
}

// The inverse of difPair's two steps (half-sizes h / 2 then h, conjugate
// twiddles): with r = V* b, p = W* c, t = (W V)* d,
//   j          (a + r) + (p + t)
//   j + h      (a + r) - (p + t)
//   j + h / 2  (a - r) + i (p - t)
//   j + 3h / 2 (a - r) - i (p - t)
template <typename S>
inline void ditPair(S* re, S* im, std::int64_t n, std::int64_t h, const FftOf<S>& fft) {
  radix4Pass<S, false>(re, im, n, h, fft);
}

// The passes over groups of four neighbouring points, whose butterflies
// stay within a group. Four vectors of consecutive points are transposed
// (within each group of four lanes), so that each then holds the same point of
// several groups and the butterflies are plain vector additions; then
// transposed back. Where a vector has fewer than four lanes (double in the
// portable copy) the same butterflies run on single points. Either way each
// output is the same single addition or subtraction of the same two values.

// Transposes the 4 x 4 blocks of v0..v3 (the whole vectors when they have
// four lanes, each half when eight); its own inverse.
// The two stages of a 4 x 4 transpose within each group of four lanes of
// N: lanes 0, 1 (Offset 0) or 2, 3 (Offset 2) of a and b interleaved, then
// pairs of lanes of a and b side by side.
template <int N, int Offset>
struct PairsInterleaved {
  static constexpr int at(int i) { return i / 4 * 4 + Offset + i % 4 / 2 + (i % 2 != 0 ? N : 0); }
};
template <int N, int Offset>
struct PairsJoined {
  static constexpr int at(int i) { return i / 4 * 4 + Offset + i % 2 + (i % 4 >= 2 ? N : 0); }
};

// Transposes the 4 x 4 blocks of v0..v3 (each group of four lanes); its own
// inverse.
template <typename V>
inline void transposeQuads(V& v0, V& v1, V& v2, V& v3) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(v0[0]));
  static_assert(kLanes % 4 == 0);
  const V t0 = shuffled<V, PairsInterleaved<kLanes, 0>>(v0, v1);
  const V t1 = shuffled<V, PairsInterleaved<kLanes, 2>>(v0, v1);
  const V t2 = shuffled<V, PairsInterleaved<kLanes, 0>>(v2, v3);
  const V t3 = shuffled<V, PairsInterleaved<kLanes, 2>>(v2, v3);
  v0 = shuffled<V, PairsJoined<kLanes, 0>>(t0, t2);
  v1 = shuffled<V, PairsJoined<kLanes, 2>>(t0, t2);
  v2 = shuffled<V, PairsJoined<kLanes, 0>>(t1, t3);
  v3 = shuffled<V, PairsJoined<kLanes, 2>>(t1, t3);
}

// Half-sizes 2 and 1 of the forward transform (twiddles 1 and -i need no
// multiply): p0 = x0 + x2, q0 = x0 - x2, p1 = x1 + x3, q1 = -i (x1 - x3) =
// (i1 - i3, r3 - r1); the group becomes p0 + p1, p0 - p1, q0 + q1, q0 - q1.
template <typename V>
inline void forwardQuad(Quad<V>& x) {
  const V p0r = x.r0 + x.r2, p0i = x.i0 + x.i2;
  const V q0r = x.r0 - x.r2, q0i = x.i0 - x.i2;
  const V p1r = x.r1 + x.r3, p1i = x.i1 + x.i3;
  const V q1r = x.i1 - x.i3, q1i = x.r3 - x.r1;
  x.r0 = p0r + p1r;
  x.i0 = p0i + p1i;
  x.r1 = p0r - p1r;
  x.i1 = p0i - p1i;
  x.r2 = q0r + q1r;
  x.i2 = q0i + q1i;
  x.r3 = q0r - q1r;
  x.i3 = q0i - q1i;
}

// Half-sizes 1 and 2 of the inverse transform (twiddles 1 and +i): a0 = x0
// + x1, a1 = x0 - x1, b0 = x2 + x3, b1 = x2 - x3; the group becomes a0 +
// b0, a1 + i b1, a0 - b0, a1 - i b1 (i b1 is (-b1i, b1r)).
template <typename V>
inline void inverseQuad(Quad<V>& x) {
  const V a0r = x.r0 + x.r1, a0i = x.i0 + x.i1;
  const V a1r = x.r0 - x.r1, a1i = x.i0 - x.i1;
  const V b0r = x.r2 + x.r3, b0i = x.i2 + x.i3;
  const V b1r = x.r2 - x.r3, b1i = x.i2 - x.i3;
  x.r0 = a0r + b0r;
  x.i0 = a0i + b0i;
  x.r2 = a0r - b0r;
  x.i2 = a0i - b0i;
  x.r1 = a1r - b1i;
  x.i1 = a1i + b1r;
  x.r3 = a1r + b1i;
  x.i3 = a1i - b1r;
}

// One of the two on every group of the arrays: four vectors at a time
// where they have four lanes or more and n holds four of them (n is a power
// of two), else a group at a time.
template <typename S, bool Forward>
inline void quadPass(S* re, S* im, std::int64_t n) {
  using V = typename VectorOf<S>::type;
  constexpr std::int64_t kLanes = kLanesOf<S>;
  if constexpr (kLanes >= 4) {
    if (n >= 4 * kLanes) {
      for (std::int64_t s = 0; s < n; s += 4 * kLanes) {
        Quad<V> x{load(re + s),
                  load(re + s + kLanes),
                  load(re + s + 2 * kLanes),
                  load(re + s + 3 * kLanes),
                  load(im + s),
                  load(im + s + kLanes),
                  load(im + s + 2 * kLanes),
                  load(im + s + 3 * kLanes)};
        transposeQuads(x.r0, x.r1, x.r2, x.r3);
        transposeQuads(x.i0, x.i1, x.i2, x.i3);
        if constexpr (Forward)
          forwardQuad(x);
        else
          inverseQuad(x);
        transposeQuads(x.r0, x.r1, x.r2, x.r3);
        transposeQuads(x.i0, x.i1, x.i2, x.i3);
        store(re + s, x.r0);
        store(re + s + kLanes, x.r1);
        store(re + s + 2 * kLanes, x.r2);
        store(re + s + 3 * kLanes, x.r3);
        store(im + s, x.i0);
        store(im + s + kLanes, x.i1);
        store(im + s + 2 * kLanes, x.i2);
        store(im + s + 3 * kLanes, x.i3);
      }
      return;
    }
  }
  for (std::int64_t s = 0; s < n; s += 4) {
    Quad<S> x{re[s], re[s + 1], re[s + 2], re[s + 3], im[s], im[s + 1], im[s + 2], im[s + 3]};
    if constexpr (Forward)
      forwardQuad(x);
    else
      inverseQuad(x);
    re[s] = x.r0;
    re[s + 1] = x.r1;
    re[s + 2] = x.r2;
    re[s + 3] = x.r3;
    im[s] = x.i0;
    im[s + 1] = x.i1;
    im[s + 2] = x.i2;
    im[s + 3] = x.i3;
  }
}

template <typename S>
inline void forward(const FftOf<S>& fft, S* re, S* im) {
  const std::int64_t n = fft.size;
  // Decimation in frequency: natural order in, bit-reversed order out.
  std::int64_t h = n / 2;
  for (; h >= 8; h /= 4) difPair(re, im, n, h, fft);
  if (h == 4) difStep(re, im, n, 4, fft.twiddleRe() + 4, fft.twiddleIm() + 4);
  quadPass<S, true>(re, im, n);
}

template <typename S>
inline void inverseScaled(const FftOf<S>& fft, S* re, S* im) {
  const std::int64_t n = fft.size;
  // Decimation in time with conjugate twiddles: bit-reversed order in,
  // natural order out.
  quadPass<S, false>(re, im, n);
  // The forward transform's passes undone in reverse order.
  std::int64_t h = n / 2;
  while (h >= 8) h /= 4;
  if (h == 4) {
    ditStep(re, im, n, 4, fft.twiddleRe() + 4, fft.twiddleIm() + 4);
    h = 8;
  } else {
    h = 4;
  }
  // h / 2 is now the next half-size to undo.
  for (h *= 2; h <= n / 2; h *= 4) ditPair(re, im, n, h, fft);
}

}  // namespace KERNEL_NAMESPACE
