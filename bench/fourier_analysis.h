// Spectral analysis of a resampler's output: a Kaiser window whose leakage
// stays below -230 dB (so that a strong tone never leaks into the bins where
// a weak alias or noise is looked for), the amplitude of a sine at a known
// frequency, and a power spectrum by FFT. For a requantiser's noise: the
// averaged spectrum of a noise signal and the A- and ITU-R 468 weighting
// curves its weighted power is summed with.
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

// The mean-square spectrum of a noise signal: Hann-windowed periodograms of
// blocks of `block` samples (a power of two; half overlapping), averaged,
// one-sided: bin k (k * rate / block Hz, k = 0 .. block / 2) holds the
// power in that bin, so the bins sum to the signal's mean square.
[[nodiscard]] std::vector<double> noiseSpectrum(const std::vector<double>& signal,
                                                std::size_t block);

// Gains (as amplitude ratios) of the weighting curves at f Hz. A-weighting
// (IEC 61672): 0 dB at 1 kHz, -19.1 dB at 100 Hz, -2.5 dB at 10 kHz.
// ITU-R BS.468: 0 dB at 1 kHz, a peak of +12.2 dB at 6.3 kHz, -22.5 dB at
// 20 kHz; here as a gain on mean-square power (an RMS reading), not the
// standard's quasi-peak meter.
[[nodiscard]] double aWeighting(double f);
[[nodiscard]] double itu468Weighting(double f);
