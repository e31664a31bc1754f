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

std::vector<double> noiseSpectrum(const std::vector<double>& signal, std::size_t block) {
  std::vector<double> window(block);
  double windowPower = 0;
  for (std::size_t n = 0; n < block; ++n) {
    window[n] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) /
                                     static_cast<double>(block));
    windowPower += window[n] * window[n];
  }
  std::vector<double> power(block / 2 + 1, 0.0);
  std::size_t blocks = 0;
  std::vector<std::complex<double>> a(block);
  for (std::size_t start = 0; start + block <= signal.size(); start += block / 2, ++blocks) {
    for (std::size_t n = 0; n < block; ++n) a[n] = signal[start + n] * window[n];
    fft(a);
    for (std::size_t k = 0; k < power.size(); ++k)
      power[k] += std::norm(a[k]) * (k == 0 || k == block / 2 ? 1.0 : 2.0);
  }
  // A periodogram of a white signal of mean square s sums (one-sided, over
  // the bins) to s * block * windowPower.
  for (double& p : power)
    p /= static_cast<double>(blocks) * static_cast<double>(block) * windowPower;
  return power;
}

double aWeighting(double f) {
  const double f2 = f * f;
  const double r = 12194.0 * 12194.0 * f2 * f2 /
                   ((f2 + 20.6 * 20.6) * std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) *
                    (f2 + 12194.0 * 12194.0));
  return r * std::pow(10.0, 2.0 / 20.0);  // +2.00 dB: 0 dB at 1 kHz
}

double itu468Weighting(double f) {
  // The standard's response as a rational function of f (its published
  // closed form), scaled to 0 dB at 1 kHz (+18.2 dB).
  const double f2 = f * f;
  const double h1 = -4.737338981378384e-24 * f2 * f2 * f2 + 2.043828333606125e-15 * f2 * f2 -
                    1.363894795463638e-7 * f2 + 1.0;
  const double h2 = 1.306612257412824e-19 * f2 * f2 * f - 2.118150887518656e-11 * f2 * f +
                    5.559488023498642e-4 * f;
  const double r = 1.246332637532143e-4 * f / std::hypot(h1, h2);
  return r * std::pow(10.0, 18.2 / 20.0);
}
