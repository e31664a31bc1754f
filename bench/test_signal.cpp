// Sines are generated with one std::sin call per sample and tone rather than
// a recursive oscillator: slower, but free of accumulated phase error.
#include "bench/test_signal.h"

#include <numbers>
#include <random>

std::vector<double> toneSum(const std::vector<Tone>& tones, std::uint32_t rate,
                            std::size_t length) {
  std::vector<double> signal(length, 0.0);
  std::mt19937_64 random(12345);
  std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
  for (const Tone& tone : tones) {
    const double step = 2 * std::numbers::pi * tone.frequency / rate;
    const double start = phase(random);
    for (std::size_t n = 0; n < length; ++n)
      signal[n] += tone.amplitude * std::sin(start + step * static_cast<double>(n));
  }
  return signal;
}

std::vector<double> spread(double low, double high, std::size_t count) {
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i)
    values.push_back(count == 1 ? low
                                : low + (high - low) * static_cast<double>(i) /
                                            static_cast<double>(count - 1));
  return values;
}

std::vector<double> programme(std::uint32_t rate, std::uint32_t channels, std::size_t frames) {
  std::vector<double> signal(frames * channels);
  std::mt19937_64 random(777);
  std::normal_distribution<double> noise(0.0, 0.01);
  const double nyquist = rate / 2.0;
  for (std::uint32_t c = 0; c < channels; ++c) {
    // Tones below the lowest Nyquist frequency of any case, plus one near the
    // top of each source band, so that every filter has work to do.
    const std::vector<Tone> tones = {
        {110.0 + 20 * c, 0.2}, {997.0, 0.15}, {3100.0 + 50 * c, 0.1}, {0.8 * nyquist, 0.05}};
    const std::vector<double> part = toneSum(tones, rate, frames);
    for (std::size_t f = 0; f < frames; ++f) signal[f * channels + c] = part[f] + noise(random);
  }
  return signal;
}
