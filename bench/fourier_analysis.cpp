// A radix-2 FFT in double precision is enough here: the blocks are 2^16
// samples and the whole quality run needs a few hundred transforms.
#include "bench/fourier_analysis.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

// beta 28: a pure tone analysed this way leaves less than -230 dB outside
// +-12 bins, far below anything the entries are measured at.
constexpr double kKaiserBeta = 28.0;

double besselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 200; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        // Twiddles computed directly: a recurrence would cost precision at
        // the -190 dB level this analysis works at.
        const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

}  // namespace

AnalysisWindow::AnalysisWindow(std::size_t length) : weights(length) {
  const double denominator = besselI0(kKaiserBeta);
  for (std::size_t n = 0; n < length; ++n) {
    const double r = 2.0 * static_cast<double>(n) / static_cast<double>(length - 1) - 1.0;
    weights[n] = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / denominator;
    sum += weights[n];
  }
}

double toneAmplitude(const std::vector<double>& block, const AnalysisWindow& window,
                     double frequency, std::uint32_t rate) {
  const double step = 2 * std::numbers::pi * frequency / rate;
  double re = 0;
  double im = 0;
  for (std::size_t n = 0; n < window.length(); ++n) {
    const double phase = step * static_cast<double>(n);
    const double x = block[n] * window[n];
    re += x * std::cos(phase);
    im -= x * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / window.sum;
}

std::vector<double> powerSpectrum(const std::vector<double>& block, const AnalysisWindow& window) {
  std::vector<std::complex<double>> a(window.length());
  for (std::size_t n = 0; n < a.size(); ++n) a[n] = block[n] * window[n];
  fft(a);
  std::vector<double> power(a.size() / 2 + 1);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(a[k]);
  return power;
}

double binAmplitude(double power, const AnalysisWindow& window) {
  return 2.0 * std::sqrt(power) / window.sum;
}
