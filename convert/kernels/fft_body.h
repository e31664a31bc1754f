// The FFT's passes. Included once per kernel copy (kernel_copy.h), after
// kernel_vectors.h, so it has no include guard; KERNEL_NAMESPACE names the
// copy.
#include <cstdint>
#include <cstring>

#include "convert/fft.h"

namespace KERNEL_NAMESPACE {

// One radix-2 decimation-in-frequency step of half-size h over all blocks.
template <typename S>
inline void difStep(S* re, S* im, std::int64_t n, std::int64_t h, const S* wr, const S* wi) {
  for (std::int64_t s = 0; s < n; s += 2 * h) {
    S* __restrict ar = re + s;
    S* __restrict ai = im + s;
    S* __restrict br = re + s + h;
    S* __restrict bi = im + s + h;
#pragma omp simd
    for (std::int64_t j = 0; j < h; ++j) {
      const S dr = ar[j] - br[j];
      const S di = ai[j] - bi[j];
      ar[j] += br[j];
      ai[j] += bi[j];
      br[j] = dr * wr[j] - di * wi[j];
      bi[j] = dr * wi[j] + di * wr[j];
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
  const std::int64_t q = h / 2;
  const S* __restrict wr = fft.twiddleRe() + h;
  const S* __restrict wi = fft.twiddleIm() + h;
  const S* __restrict vr = fft.twiddleRe() + q;
  const S* __restrict vi = fft.twiddleIm() + q;
  const S* __restrict tr = fft.tripleRe() + h;
  const S* __restrict ti = fft.tripleIm() + h;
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
      const S sacr = r0[j] + r2[j], saci = i0[j] + i2[j];
      const S dacr = r0[j] - r2[j], daci = i0[j] - i2[j];
      const S sbdr = r1[j] + r3[j], sbdi = i1[j] + i3[j];
      const S dbdr = r1[j] - r3[j], dbdi = i1[j] - i3[j];
      r0[j] = sacr + sbdr;
      i0[j] = saci + sbdi;
      const S er = sacr - sbdr, ei = saci - sbdi;
      r1[j] = er * vr[j] - ei * vi[j];
      i1[j] = er * vi[j] + ei * vr[j];
      // (a - c) - i (b - d) and (a - c) + i (b - d)
      const S fr = dacr + dbdi, fi = daci - dbdr;
      const S gr = dacr - dbdi, gi = daci + dbdr;
      r2[j] = fr * wr[j] - fi * wi[j];
      i2[j] = fr * wi[j] + fi * wr[j];
      r3[j] = gr * tr[j] - gi * ti[j];
      i3[j] = gr * ti[j] + gi * tr[j];
    }
  }
}

// One radix-2 decimation-in-time step of half-size h, conjugate twiddles.
template <typename S>
inline void ditStep(S* re, S* im, std::int64_t n, std::int64_t h, const S* wr, const S* wi) {
  for (std::int64_t s = 0; s < n; s += 2 * h) {
    S* __restrict ar = re + s;
    S* __restrict ai = im + s;
    S* __restrict br = re + s + h;
    S* __restrict bi = im + s + h;
#pragma omp simd
    for (std::int64_t j = 0; j < h; ++j) {
      const S xr = br[j] * wr[j] + bi[j] * wi[j];
      const S xi = bi[j] * wr[j] - br[j] * wi[j];
      br[j] = ar[j] - xr;
      bi[j] = ai[j] - xi;
      ar[j] += xr;
      ai[j] += xi;
    }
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
  const std::int64_t q = h / 2;
  const S* __restrict wr = fft.twiddleRe() + h;
  const S* __restrict wi = fft.twiddleIm() + h;
  const S* __restrict vr = fft.twiddleRe() + q;
  const S* __restrict vi = fft.twiddleIm() + q;
  const S* __restrict tr = fft.tripleRe() + h;
  const S* __restrict ti = fft.tripleIm() + h;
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
      const S rr = r1[j] * vr[j] + i1[j] * vi[j];
      const S ri = i1[j] * vr[j] - r1[j] * vi[j];
      const S pr = r2[j] * wr[j] + i2[j] * wi[j];
      const S pi = i2[j] * wr[j] - r2[j] * wi[j];
      const S xr = r3[j] * tr[j] + i3[j] * ti[j];
      const S xi = i3[j] * tr[j] - r3[j] * ti[j];
      const S ar = r0[j] + rr, ai = i0[j] + ri;
      const S br = r0[j] - rr, bi = i0[j] - ri;
      const S sr = pr + xr, si = pi + xi;
      const S dr = pr - xr, di = pi - xi;
      r0[j] = ar + sr;
      i0[j] = ai + si;
      r2[j] = ar - sr;
      i2[j] = ai - si;
      // i (p - t) is (-di, dr).
      r1[j] = br - di;
      i1[j] = bi + dr;
      r3[j] = br + di;
      i3[j] = bi - dr;
    }
  }
}

// The passes over groups of four neighbouring points, whose butterflies
// stay within a group. Four vectors of consecutive points are transposed
// (within each 16-byte half), so that each then holds the same point of
// several groups and the butterflies are plain vector additions; then
// transposed back. Where a vector has fewer than four lanes (double in the
// portable copy) the same butterflies run on single points. Either way each
// output is the same single addition or subtraction of the same two values.

// Transposes the 4 x 4 blocks of v0..v3 (the whole vectors when they have
// four lanes, each half when eight); its own inverse.
template <typename V>
inline void transposeQuads(V& v0, V& v1, V& v2, V& v3) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(v0[0]));
  if constexpr (kLanes == 4) {
    const V t0 = __builtin_shufflevector(v0, v1, 0, 4, 1, 5);
    const V t1 = __builtin_shufflevector(v0, v1, 2, 6, 3, 7);
    const V t2 = __builtin_shufflevector(v2, v3, 0, 4, 1, 5);
    const V t3 = __builtin_shufflevector(v2, v3, 2, 6, 3, 7);
    v0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  } else {
    static_assert(kLanes == 8);
    const V t0 = __builtin_shufflevector(v0, v1, 0, 8, 1, 9, 4, 12, 5, 13);
    const V t1 = __builtin_shufflevector(v0, v1, 2, 10, 3, 11, 6, 14, 7, 15);
    const V t2 = __builtin_shufflevector(v2, v3, 0, 8, 1, 9, 4, 12, 5, 13);
    const V t3 = __builtin_shufflevector(v2, v3, 2, 10, 3, 11, 6, 14, 7, 15);
    v0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    v1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    v2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    v3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  }
}

// Points x0..x3 of a group (or of several, one per lane), real parts r and
// imaginary parts i.
template <typename V>
struct Quad {
  V r0, r1, r2, r3, i0, i1, i2, i3;
};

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
