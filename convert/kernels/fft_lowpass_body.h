// The FFT low-pass's per-sample loops around its transforms (fft_lowpass.h):
// copying the stretches in, applying the filter's spectrum, copying the
// outputs out. Included once per kernel copy (kernel_copy.h, after
// kernel_vectors.h), so it has no include guard; KERNEL_NAMESPACE names the
// copy. Every operation here is a copy or a single multiply or add, so both
// copies give the same bits.
#include <cstdint>
#include <cstring>

#include "convert/fft_lowpass_design.h"

namespace KERNEL_NAMESPACE {

// Lane i / 2 of a from lane First on: each of a's lanes twice.
template <int First>
struct LanesTwice {
  static constexpr int at(int i) { return First + i / 2; }
};

// Every other lane of a then b, from lane First (0 or 1).
template <int First>
struct EveryOther {
  static constexpr int at(int i) { return 2 * i + First; }
};

// x[2j] = e[j] h[2j] and x[2j + 1] = e[j] h[2j + 1] for j < count (a
// multiple of the vector width), each e[j] spread over two lanes by a
// shuffle.
template <typename S>
inline void spreadProducts(const S* __restrict e, const S* __restrict h, std::int64_t count,
                           S* __restrict x) {
  using V = typename VectorOf<S>::type;
  constexpr std::int64_t kLanes = kLanesOf<S>;
  for (std::int64_t j = 0; j < count; j += kLanes) {
    V v;
    std::memcpy(&v, e + j, sizeof v);
    V low = shuffled<V, LanesTwice<0>>(v, v);
    V high = shuffled<V, LanesTwice<static_cast<int>(kLanes / 2)>>(v, v);
    V h0, h1;
    std::memcpy(&h0, h + 2 * j, sizeof h0);
    std::memcpy(&h1, h + 2 * j + kLanes, sizeof h1);
    low *= h0;
    high *= h1;
    std::memcpy(x + 2 * j, &low, sizeof low);
    std::memcpy(x + 2 * j + kLanes, &high, sizeof high);
  }
}

// x[j] = x[2j] + x[2j + 1] for j < count (a multiple of the vector width),
// in place: a vector's pairs are read before any of them is overwritten.
template <typename S>
inline void foldPairs(S* x, std::int64_t count) {
  using V = typename VectorOf<S>::type;
  constexpr std::int64_t kLanes = kLanesOf<S>;
  for (std::int64_t j = 0; j < count; j += kLanes) {
    V a, b;
    std::memcpy(&a, x + 2 * j, sizeof a);
    std::memcpy(&b, x + 2 * j + kLanes, sizeof b);
    const V sum = shuffled<V, EveryOther<0>>(a, b) + shuffled<V, EveryOther<1>>(a, b);
    std::memcpy(x + j, &sum, sizeof sum);
  }
}

// Filters two stretches of input (real and imaginary part) at `first` and
// `second` into `outputs` samples each from transform position `start` on:
// work.fft.size samples each, or half as many when doubling.
template <typename S, typename T>
void filterPairIn(FftWork<S>& work, int decimation, int interpolation, const T* first,
                  const T* second, T* firstOut, T* secondOut, std::int64_t start,
                  std::int64_t outputs) {
  const std::int64_t size = work.fft.size;
  const std::int64_t halfSize = size / 2;
  S* r = work.re();
  S* m = work.im();
  const S* h = work.response.data();
  if (interpolation == 2) {
    // Every odd sample is a zero, so the spectrum repeats: X[k] = E[k mod
    // size / 2] with E the transform of the even samples (the input
    // samples, size / 2 of them at first and second), half the size. In
    // bit-reversed order both k and k + size / 2 sit at 2j and 2j + 1, j
    // being the bit-reversed index of k among size / 2.
    S* __restrict er = work.halfRe();
    S* __restrict ei = work.halfIm();
    for (std::int64_t j = 0; j < halfSize; ++j) er[j] = static_cast<S>(first[j]);
    for (std::int64_t j = 0; j < halfSize; ++j) ei[j] = static_cast<S>(second[j]);
    work.half.forward(er, ei);
    spreadProducts(er, h, halfSize, r);
    spreadProducts(ei, h, halfSize, m);
  } else {
    for (std::int64_t i = 0; i < size; ++i) r[i] = static_cast<S>(first[i]);
    for (std::int64_t i = 0; i < size; ++i) m[i] = static_cast<S>(second[i]);
    work.fft.forward(r, m);
#pragma omp simd
    for (std::int64_t k = 0; k < size; ++k) {
      r[k] *= h[k];
      m[k] *= h[k];
    }
  }
  if (decimation == 1) {
    work.fft.inverseScaled(r, m);
  } else {
    // Only the even positions are kept: they are the inverse transform of
    // half the size of the spectrum folded onto its first half (X[k] +
    // X[k + size / 2]), and in bit-reversed order k + size / 2 sits right
    // after k.
    foldPairs(r, halfSize);
    foldPairs(m, halfSize);
    work.half.inverseScaled(r, m);
  }
  for (std::int64_t j = 0; j < outputs; ++j) firstOut[j] = static_cast<T>(r[start + j]);
  for (std::int64_t j = 0; j < outputs; ++j) secondOut[j] = static_cast<T>(m[start + j]);
}

}  // namespace KERNEL_NAMESPACE
