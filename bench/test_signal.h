// Test signals for the measurements: sums of sines at chosen frequencies,
// generated in double precision so that the signal itself is never what
// limits a measurement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Tone {
  double frequency = 0;  // Hz
  double amplitude = 0;  // relative to full scale
};

// length samples at rate of the sum of tones, each with a fixed
// pseudo-random phase so that the crest factor of a many-tone sum stays low.
[[nodiscard]] std::vector<double> toneSum(const std::vector<Tone>& tones, std::uint32_t rate,
                                          std::size_t length);

// count frequencies spread evenly over [low, high], both ends included.
[[nodiscard]] std::vector<double> spread(double low, double high, std::size_t count);

// Interleaved stereo programme material for the throughput runs: a few
// tones and a little noise at about -6 dBFS, different in each channel.
[[nodiscard]] std::vector<double> programme(std::uint32_t rate, std::uint32_t channels,
                                            std::size_t frames);
