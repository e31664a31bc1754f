// The FFT in both precisions against a direct DFT, on sizes whose passes end
// both ways (an odd and an even number of radix-2 steps): forward in
// bit-reversed order, and the inverse giving the input back.
#include "convert/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/fft_tables.h"

namespace {

// Where the forward passes leave bin i of a transform of size (a power of
// two): at i's bits in reverse order.
std::int64_t bitReversed(std::int64_t i, std::int64_t size) {
  std::int64_t r = 0;
  for (std::int64_t bit = 1; bit < size; bit *= 2) {
    r = (r << 1) | (i & 1);
    i >>= 1;
  }
  return r;
}

// Largest error of forward and of inverse, relative to the largest
// magnitude of the spectrum and of the signal.
struct FftErrors {
  double forward = 0;
  double inverse = 0;
};

template <typename S>
FftErrors measure(std::int64_t n) {
  FftOf<S> fft;
  EXPECT_TRUE(openTransform(fft, n));
  std::vector<S> re(n), im(n);
  std::vector<std::complex<double>> x(n);
  for (std::int64_t i = 0; i < n; ++i) {
    re[i] = static_cast<S>(std::sin(0.37 * i) + static_cast<double>(i % 3));
    im[i] = static_cast<S>(std::cos(1.1 * i));
    x[i] = {static_cast<double>(re[i]), static_cast<double>(im[i])};
  }
  fft.forward(re.data(), im.data());
  double worst = 0, peak = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    std::complex<double> want = 0;
    for (std::int64_t i = 0; i < n; ++i)
      want += x[i] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(i * k % n) /
                                         static_cast<double>(n));
    const std::int64_t at = bitReversed(k, n);
    worst = std::max(worst, std::abs(want - std::complex<double>(re[at], im[at])));
    peak = std::max(peak, std::abs(want));
  }
  FftErrors errors;
  errors.forward = worst / peak;
  fft.inverseScaled(re.data(), im.data());
  worst = 0;
  peak = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::complex<double> back(static_cast<double>(re[i]) / static_cast<double>(n),
                                    static_cast<double>(im[i]) / static_cast<double>(n));
    worst = std::max(worst, std::abs(back - x[i]));
    peak = std::max(peak, std::abs(x[i]));
  }
  errors.inverse = worst / peak;
  return errors;
}

// Two roundings of the precision per radix-2 step (a correct transform
// measured at most half of one): far below what a wrong twiddle or pass
// would give.
template <typename S>
double tolerance(std::int64_t n) {
  return 2 * std::numeric_limits<S>::epsilon() * std::log2(static_cast<double>(n));
}

}  // namespace

TEST(Fft, BothPrecisionsMatchTheDirectTransformAndInvert) {
  for (std::int64_t n : {8, 16, 32, 64, 512, 1024, 4096}) {
    const FftErrors wide = measure<double>(n);
    EXPECT_LT(wide.forward, tolerance<double>(n)) << "double, size " << n;
    EXPECT_LT(wide.inverse, tolerance<double>(n)) << "double, size " << n;
    const FftErrors narrow = measure<float>(n);
    EXPECT_LT(narrow.forward, tolerance<float>(n)) << "float, size " << n;
    EXPECT_LT(narrow.inverse, tolerance<float>(n)) << "float, size " << n;
  }
}

TEST(Fft, RefusesSizesThatAreNotPowersOfTwoOfAtLeastEight) {
  Fft refusedDouble;
  EXPECT_FALSE(openFft(refusedDouble, 12));
  EXPECT_FALSE(openFft(refusedDouble, 4));
  FftOf<float> refusedFloat;
  EXPECT_FALSE(openTransform(refusedFloat, 24));
  EXPECT_FALSE(openTransform(refusedFloat, 0));
}

// A transform's tables taken from a larger double one are those it
// computes itself, to the bit, in either precision; a larger size than the
// source's is refused.
TEST(Fft, TablesTakenFromALargerTransformAreItsOwn) {
  Fft source;
  ASSERT_TRUE(openFft(source, 1024));
  for (const std::int64_t n : {8, 64, 512, 1024}) {
    Fft ownDouble, takenDouble;
    FftOf<float> ownFloat, takenFloat;
    ASSERT_TRUE(openFft(ownDouble, n) && openTransform(ownFloat, n));
    ASSERT_TRUE(openFftFrom(takenDouble, n, source) && openFftFrom(takenFloat, n, source));
    EXPECT_EQ(takenDouble.tables, ownDouble.tables) << "size " << n;
    EXPECT_EQ(takenFloat.tables, ownFloat.tables) << "size " << n;
  }
  Fft tooLarge;
  EXPECT_FALSE(openFftFrom(tooLarge, 2048, source));
}
