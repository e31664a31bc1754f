// The FFT against a direct DFT, on sizes whose passes end both ways (an odd
// and an even number of radix-2 steps).
#include "convert/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

TEST(Fft, MatchesTheDirectTransformInBitReversedOrderAndInvertsExactly) {
  for (std::int64_t n : {8, 16, 32, 64, 512, 1024}) {
    Fft fft;
    ASSERT_TRUE(openFft(fft, n));
    std::vector<double> re(n), im(n);
    std::vector<std::complex<double>> x(n);
    for (std::int64_t i = 0; i < n; ++i) {
      x[i] = {std::sin(0.37 * i) + static_cast<double>(i % 3), std::cos(1.1 * i)};
      re[i] = x[i].real();
      im[i] = x[i].imag();
    }
    fft.forward(re.data(), im.data());
    double worst = 0;
    for (std::int64_t k = 0; k < n; ++k) {
      std::complex<double> want = 0;
      for (std::int64_t i = 0; i < n; ++i)
        want += x[i] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(i * k % n) /
                                           static_cast<double>(n));
      const std::int64_t at = bitReversed(k, n);
      worst = std::max(worst, std::abs(want - std::complex<double>(re[at], im[at])));
    }
    EXPECT_LT(worst, 1e-11) << "size " << n;
    fft.inverseScaled(re.data(), im.data());
    for (std::int64_t i = 0; i < n; ++i) {
      ASSERT_NEAR(re[i] / static_cast<double>(n), x[i].real(), 1e-14) << "size " << n;
      ASSERT_NEAR(im[i] / static_cast<double>(n), x[i].imag(), 1e-14) << "size " << n;
    }
  }
  Fft refused;
  EXPECT_FALSE(openFft(refused, 12));
  EXPECT_FALSE(openFft(refused, 4));
}
