// The FFT's passes. Included once per kernel copy (kernel_copy.h), so it
// has no include guard; KERNEL_NAMESPACE names the copy.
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
  const S* __restrict wr = fft.twiddleRe.data() + h;
  const S* __restrict wi = fft.twiddleIm.data() + h;
  const S* __restrict vr = fft.twiddleRe.data() + q;
  const S* __restrict vi = fft.twiddleIm.data() + q;
  const S* __restrict tr = fft.tripleRe.data() + h;
  const S* __restrict ti = fft.tripleIm.data() + h;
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
  const S* __restrict wr = fft.twiddleRe.data() + h;
  const S* __restrict wi = fft.twiddleIm.data() + h;
  const S* __restrict vr = fft.twiddleRe.data() + q;
  const S* __restrict vi = fft.twiddleIm.data() + q;
  const S* __restrict tr = fft.tripleRe.data() + h;
  const S* __restrict ti = fft.tripleIm.data() + h;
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

// Vectors of KERNEL_VECTOR_BYTES for the passes over groups of four
// neighbouring points, whose butterflies stay within a group: a vector
// holds one or two whole groups (four lanes each), combined by shuffles
// within each group. Each output is the same single addition or
// subtraction of the same two values as in a loop over the points, so the
// results are the same bits.
typedef float FftFloats __attribute__((vector_size(KERNEL_VECTOR_BYTES)));
typedef double FftDoubles __attribute__((vector_size(KERNEL_VECTOR_BYTES)));

template <typename S>
struct FftVectorOf;
template <>
struct FftVectorOf<float> {
  using type = FftFloats;
};
template <>
struct FftVectorOf<double> {
  using type = FftDoubles;
};

template <typename S>
constexpr int kFftLanes = static_cast<int>(KERNEL_VECTOR_BYTES / sizeof(S));

// Half-sizes 2 and 1 of the forward transform on the groups of r and i:
// with p0 = x0 + x2, q0 = x0 - x2, p1 = x1 + x3 and q1 = -i (x1 - x3), the
// group becomes p0 + p1, p0 - p1, q0 + q1, q0 - q1.
template <typename V>
inline void forwardQuads(V& r, V& i) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(r[0]));
  if constexpr (kLanes == 4) {
    const V lowR = __builtin_shufflevector(r, r, 0, 1, 0, 1);
    const V highR = __builtin_shufflevector(r, r, 2, 3, 2, 3);
    const V lowI = __builtin_shufflevector(i, i, 0, 1, 0, 1);
    const V highI = __builtin_shufflevector(i, i, 2, 3, 2, 3);
    // [p0, p1, p0, p1] and [q0, x1 - x3, q0, x1 - x3] of each part.
    const V sumR = lowR + highR, differenceR = lowR - highR;
    const V sumI = lowI + highI, differenceI = lowI - highI;
    // q1 is (i1 - i3, -(r1 - r3)).
    const V uR = __builtin_shufflevector(sumR, differenceR, 0, 0, 4, 4);
    const V vR = __builtin_shufflevector(sumR, differenceI, 1, 1, 5, 5);
    const V uI = __builtin_shufflevector(sumI, differenceI, 0, 0, 4, 4);
    const V vI = __builtin_shufflevector(sumI, differenceR, 1, 1, 5, 5);
    r = __builtin_shufflevector(uR + vR, uR - vR, 0, 5, 2, 7);
    i = __builtin_shufflevector(uI + vI, uI - vI, 0, 5, 6, 3);
  } else {
    static_assert(kLanes == 8);
    const V lowR = __builtin_shufflevector(r, r, 0, 1, 0, 1, 4, 5, 4, 5);
    const V highR = __builtin_shufflevector(r, r, 2, 3, 2, 3, 6, 7, 6, 7);
    const V lowI = __builtin_shufflevector(i, i, 0, 1, 0, 1, 4, 5, 4, 5);
    const V highI = __builtin_shufflevector(i, i, 2, 3, 2, 3, 6, 7, 6, 7);
    const V sumR = lowR + highR, differenceR = lowR - highR;
    const V sumI = lowI + highI, differenceI = lowI - highI;
    const V uR = __builtin_shufflevector(sumR, differenceR, 0, 0, 8, 8, 4, 4, 12, 12);
    const V vR = __builtin_shufflevector(sumR, differenceI, 1, 1, 9, 9, 5, 5, 13, 13);
    const V uI = __builtin_shufflevector(sumI, differenceI, 0, 0, 8, 8, 4, 4, 12, 12);
    const V vI = __builtin_shufflevector(sumI, differenceR, 1, 1, 9, 9, 5, 5, 13, 13);
    r = __builtin_shufflevector(uR + vR, uR - vR, 0, 9, 2, 11, 4, 13, 6, 15);
    i = __builtin_shufflevector(uI + vI, uI - vI, 0, 9, 10, 3, 4, 13, 14, 7);
  }
}

// Half-sizes 1 and 2 of the inverse transform: with a0 = x0 + x1, a1 = x0 -
// x1, b0 = x2 + x3 and b1 = x2 - x3, the group becomes a0 + b0, a1 + i b1,
// a0 - b0, a1 - i b1.
template <typename V>
inline void inverseQuads(V& r, V& i) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(r[0]));
  if constexpr (kLanes == 4) {
    const V evenR = __builtin_shufflevector(r, r, 0, 0, 2, 2);
    const V oddR = __builtin_shufflevector(r, r, 1, 1, 3, 3);
    const V evenI = __builtin_shufflevector(i, i, 0, 0, 2, 2);
    const V oddI = __builtin_shufflevector(i, i, 1, 1, 3, 3);
    // [a0, a0, b0, b0] and [a1, a1, b1, b1] of each part.
    const V sumR = evenR + oddR, differenceR = evenR - oddR;
    const V sumI = evenI + oddI, differenceI = evenI - oddI;
    // i b1 is (-b1i, b1r).
    const V uR = __builtin_shufflevector(sumR, differenceR, 0, 4, 0, 4);
    const V vR = __builtin_shufflevector(sumR, differenceI, 2, 6, 2, 6);
    const V uI = __builtin_shufflevector(sumI, differenceI, 0, 4, 0, 4);
    const V vI = __builtin_shufflevector(sumI, differenceR, 2, 6, 2, 6);
    r = __builtin_shufflevector(uR + vR, uR - vR, 0, 5, 6, 3);
    i = __builtin_shufflevector(uI + vI, uI - vI, 0, 1, 6, 7);
  } else {
    static_assert(kLanes == 8);
    const V evenR = __builtin_shufflevector(r, r, 0, 0, 2, 2, 4, 4, 6, 6);
    const V oddR = __builtin_shufflevector(r, r, 1, 1, 3, 3, 5, 5, 7, 7);
    const V evenI = __builtin_shufflevector(i, i, 0, 0, 2, 2, 4, 4, 6, 6);
    const V oddI = __builtin_shufflevector(i, i, 1, 1, 3, 3, 5, 5, 7, 7);
    const V sumR = evenR + oddR, differenceR = evenR - oddR;
    const V sumI = evenI + oddI, differenceI = evenI - oddI;
    const V uR = __builtin_shufflevector(sumR, differenceR, 0, 8, 0, 8, 4, 12, 4, 12);
    const V vR = __builtin_shufflevector(sumR, differenceI, 2, 10, 2, 10, 6, 14, 6, 14);
    const V uI = __builtin_shufflevector(sumI, differenceI, 0, 8, 0, 8, 4, 12, 4, 12);
    const V vI = __builtin_shufflevector(sumI, differenceR, 2, 10, 2, 10, 6, 14, 6, 14);
    r = __builtin_shufflevector(uR + vR, uR - vR, 0, 9, 10, 3, 4, 13, 14, 7);
    i = __builtin_shufflevector(uI + vI, uI - vI, 0, 1, 10, 11, 4, 5, 14, 15);
  }
}

// Applies forwardQuads or inverseQuads to every group of the arrays, a
// vector at a time (n, a power of two of at least 8, is a whole number of
// vectors of four or eight lanes).
template <typename S, bool Forward>
inline void quadPass(S* re, S* im, std::int64_t n) {
  using V = typename FftVectorOf<S>::type;
  constexpr std::int64_t kLanes = kFftLanes<S>;
  for (std::int64_t s = 0; s < n; s += kLanes) {
    V r, i;
    std::memcpy(&r, re + s, sizeof r);
    std::memcpy(&i, im + s, sizeof i);
    if constexpr (Forward)
      forwardQuads(r, i);
    else
      inverseQuads(r, i);
    std::memcpy(re + s, &r, sizeof r);
    std::memcpy(im + s, &i, sizeof i);
  }
}

template <typename S>
inline void forward(const FftOf<S>& fft, S* re, S* im) {
  const std::int64_t n = fft.size;
  // Decimation in frequency: natural order in, bit-reversed order out.
  std::int64_t h = n / 2;
  for (; h >= 8; h /= 4) difPair(re, im, n, h, fft);
  if (h == 4) difStep(re, im, n, 4, fft.twiddleRe.data() + 4, fft.twiddleIm.data() + 4);
  // Half-sizes 2 and 1 together (twiddles 1 and -i need no multiply).
  if constexpr (kFftLanes<S> >= 4) {
    quadPass<S, true>(re, im, n);
    return;
  }
  for (std::int64_t s = 0; s < n; s += 4) {
    const S p0r = re[s] + re[s + 2], p0i = im[s] + im[s + 2];
    const S q0r = re[s] - re[s + 2], q0i = im[s] - im[s + 2];
    const S p1r = re[s + 1] + re[s + 3], p1i = im[s + 1] + im[s + 3];
    // (x1 - x3) times -i is (i1 - i3, -(r1 - r3)).
    const S q1r = im[s + 1] - im[s + 3], q1i = re[s + 3] - re[s + 1];
    re[s] = p0r + p1r;
    im[s] = p0i + p1i;
    re[s + 1] = p0r - p1r;
    im[s + 1] = p0i - p1i;
    re[s + 2] = q0r + q1r;
    im[s + 2] = q0i + q1i;
    re[s + 3] = q0r - q1r;
    im[s + 3] = q0i - q1i;
  }
}

template <typename S>
inline void inverseScaled(const FftOf<S>& fft, S* re, S* im) {
  const std::int64_t n = fft.size;
  // Decimation in time with conjugate twiddles: bit-reversed order in,
  // natural order out. Half-sizes 1 and 2 first (twiddles 1 and +i).
  if constexpr (kFftLanes<S> >= 4) {
    quadPass<S, false>(re, im, n);
  } else {
    for (std::int64_t s = 0; s < n; s += 4) {
      const S a0r = re[s] + re[s + 1], a0i = im[s] + im[s + 1];
      const S a1r = re[s] - re[s + 1], a1i = im[s] - im[s + 1];
      const S b0r = re[s + 2] + re[s + 3], b0i = im[s + 2] + im[s + 3];
      const S b1r = re[s + 2] - re[s + 3], b1i = im[s + 2] - im[s + 3];
      re[s] = a0r + b0r;
      im[s] = a0i + b0i;
      re[s + 2] = a0r - b0r;
      im[s + 2] = a0i - b0i;
      // b1 times +i is (-b1i, b1r).
      re[s + 1] = a1r - b1i;
      im[s + 1] = a1i + b1r;
      re[s + 3] = a1r + b1i;
      im[s + 3] = a1i - b1r;
    }
  }
  // The forward transform's passes undone in reverse order.
  std::int64_t h = n / 2;
  while (h >= 8) h /= 4;
  if (h == 4) {
    ditStep(re, im, n, 4, fft.twiddleRe.data() + 4, fft.twiddleIm.data() + 4);
    h = 8;
  } else {
    h = 4;
  }
  // h / 2 is now the next half-size to undo.
  for (h *= 2; h <= n / 2; h *= 4) ditPair(re, im, n, h, fft);
}

}  // namespace KERNEL_NAMESPACE
