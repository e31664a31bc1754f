// Test helpers: synthesised signals and the measurements the converter's
// quality tests assert on.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

// A sum of sines, evaluable at any time in seconds: the same signal can be
// synthesised at the source rate (the input) and at the target rate (what a
// perfect converter would produce).
struct ToneSet {
  struct Tone {
    double hz;
    double amplitude;
    double phase;
  };
  std::vector<Tone> tones;
  // A linear sweep from sweepStartHz to sweepEndHz over sweepSeconds, added
  // when sweepAmplitude is not 0.
  double sweepStartHz = 0;
  double sweepEndHz = 0;
  double sweepSeconds = 1;
  double sweepAmplitude = 0;

  [[nodiscard]] double at(double t) const {
    double v = 0;
    for (const Tone& tone : tones)
      v += tone.amplitude * std::sin(2 * std::numbers::pi * tone.hz * t + tone.phase);
    if (sweepAmplitude != 0) {
      const double rate = (sweepEndHz - sweepStartHz) / sweepSeconds;
      v +=
          sweepAmplitude * std::sin(2 * std::numbers::pi * (sweepStartHz * t + 0.5 * rate * t * t));
    }
    return v;
  }

  [[nodiscard]] std::vector<double> render(double rate, std::int64_t frames) const {
    std::vector<double> out(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) out[i] = at(static_cast<double>(i) / rate);
    return out;
  }
};

// RMS of a - b over [begin, end), in dB relative to a full-scale sine
// (b empty: of a alone).
inline double rmsDb(const std::vector<double>& a, const std::vector<double>& b, std::int64_t begin,
                    std::int64_t end) {
  double sum = 0;
  for (std::int64_t i = begin; i < end; ++i) {
    const double d = a[i] - (b.empty() ? 0.0 : b[i]);
    sum += d * d;
  }
  const double rms = std::sqrt(sum / static_cast<double>(end - begin));
  return 20 * std::log10(std::max(rms, 1e-300) / std::sqrt(0.5));
}

// One DFT bin at hz over [begin, end) with a Hann window, so that a tone's
// gain through the converter is the ratio of two such bins.
inline std::complex<double> dftBin(const std::vector<double>& x, double rate, double hz,
                                   std::int64_t begin, std::int64_t end) {
  std::complex<double> acc = 0;
  const double n = static_cast<double>(end - begin);
  for (std::int64_t i = begin; i < end; ++i) {
    const double k = static_cast<double>(i - begin);
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (k + 0.5) / n);
    acc += w * x[i] * std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / rate);
  }
  return acc;
}
