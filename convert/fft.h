// A complex FFT of a power-of-two size in double or single precision, on split
// arrays (real parts and imaginary parts apart) so that its butterfly loops
// run over contiguous memory and vectorise; two radix-2 steps are merged
// into each pass (radix 2^2: three complex multiplies per four points, half
// the passes over memory). The forward transform leaves its
// result in bit-reversed order and the inverse takes it in that order, which
// is all a convolution needs (its filter's spectrum is kept in the same
// order), so no permutation is ever done. Used by the FFT low-pass stage
// (fft_lowpass.h), which filters two real channels at once as the real and
// imaginary parts of one complex signal.
#pragma once

#include <cstdint>
#include <vector>

template <typename S>
struct FftOf;
// The passes of one direction over a transform's split arrays.
template <typename S>
using FftPasses = void (*)(const FftOf<S>&, S* re, S* im);

// S is double or float; the twiddles are computed in double and rounded
// once to S.
template <typename S>
struct FftOf {
  std::int64_t size = 0;                // a power of two, at least 8
  std::vector<S> twiddleRe, twiddleIm;  // exp(-pi i j / h) of half-size h at [h, 2h)
  std::vector<S> tripleRe, tripleIm;    // exp(-3 pi i j / h) at [h, 3h / 2)

  // The passes of the kernel copy in use (cpu_features.h), set at open.
  FftPasses<S> forwardPasses = nullptr;
  FftPasses<S> inversePasses = nullptr;

  // In place: X[k] = sum x[n] exp(-2 pi i n k / size), X[k] left at the
  // bit-reversed index of k.
  void forward(S* re, S* im) const { forwardPasses(*this, re, im); }
  // In place, from bit-reversed order: x[n] * size = sum X[k] exp(+2 pi i n k
  // / size), x[n] at n.
  void inverseScaled(S* re, S* im) const { inversePasses(*this, re, im); }
};

using Fft = FftOf<double>;

// False when memory runs out or size is not a power of two of at least 8.
template <typename S>
[[nodiscard]] bool openFft(FftOf<S>& fft, std::int64_t size);

// The bit-reversed index of i among size (a power of two) indices.
[[nodiscard]] std::int64_t bitReversed(std::int64_t i, std::int64_t size);
