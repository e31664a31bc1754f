// Spectral analysis of a resampler's output: a Kaiser window whose leakage
// stays below -230 dB (so that a strong tone never leaks into the bins where
// a weak alias or noise is looked for), the amplitude of a sine at a known
// frequency, and a power spectrum by FFT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The analysis window, shaped for a block of length samples.
struct AnalysisWindow {
  explicit AnalysisWindow(std::size_t length);
  [[nodiscard]] std::size_t length() const { return weights.size(); }
  [[nodiscard]] double operator[](std::size_t n) const { return weights[n]; }
  // Half the main lobe's width in bins, with a margin.
  [[nodiscard]] static constexpr double mainLobeBins() { return 12.0; }

  std::vector<double> weights;
  double sum = 0;  // of the weights: a tone's amplitude is scaled by it
};

// Peak amplitude of the component at frequency (Hz) in block (sampled at
// rate), by a windowed DFT evaluated exactly at that frequency.
[[nodiscard]] double toneAmplitude(const std::vector<double>& block, const AnalysisWindow& window,
                                   double frequency, std::uint32_t rate);

// The windowed power spectrum of a block whose length is a power of two:
// bins 0 .. length/2, bin k at k * rate / length Hz.
[[nodiscard]] std::vector<double> powerSpectrum(const std::vector<double>& block,
                                                const AnalysisWindow& window);

// Peak amplitude a sine would need to produce bin power `power`.
[[nodiscard]] double binAmplitude(double power, const AnalysisWindow& window);
