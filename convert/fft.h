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

#include "convert/kernels/kernel_signatures.h"

// Entries left between arrays that a pass reads side by side (twiddle
// tables, real and imaginary parts): arrays of a power-of-two size placed
// back to back would start at the same offset within 4 KiB, and the streams
// of a pass over a 4096-point transform (its quarters lie 4 KiB apart too)
// would then all compete for the same few lines of the first-level cache.
// 16 entries (64 or 128 bytes) put each array in other cache sets.
inline constexpr std::int64_t kFftTableGap = 16;

// S is double or float; the twiddles are computed in double and rounded
// once to S.
template <typename S>
struct FftOf {
  std::int64_t size = 0;  // a power of two, at least 8
  // Four tables of `size` entries, kFftTableGap apart in one allocation:
  // twiddles exp(-pi i j / h) of half-size h at [h, 2h) (real and
  // imaginary parts), and triples exp(-3 pi i j / h) at [h, 3h / 2).
  std::vector<S> tables;

  [[nodiscard]] const S* twiddleRe() const { return tables.data(); }
  [[nodiscard]] const S* twiddleIm() const { return tables.data() + (size + kFftTableGap); }
  [[nodiscard]] const S* tripleRe() const { return tables.data() + 2 * (size + kFftTableGap); }
  [[nodiscard]] const S* tripleIm() const { return tables.data() + 3 * (size + kFftTableGap); }

  // The passes of the kernel copy in use (kernels/kernel_dispatch.h), set at open.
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
// A float transform takes its tables from a double one (openFftFrom).
[[nodiscard]] bool openFft(Fft& fft, std::int64_t size);
// The same tables taken from a double transform of at least that size
// instead of computed again: the same bits as openFft, without its sines.
template <typename S>
[[nodiscard]] bool openFftFrom(FftOf<S>& fft, std::int64_t size, const Fft& source);
