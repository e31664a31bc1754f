// The quality figures of one entry at one rate pair, measured on its pure
// rate change (Entry::resample) so that the target's bit depth does not mask
// the resampler: passband flatness, the worst alias or image, and THD+N.
#pragma once

#include <cstdint>
#include <vector>

#include "bench/entry.h"
#include "sound/sound_format.h"

struct QualityFigures {
  bool available = false;
  double passband90 = 0;  // max |gain| in dB over 20 Hz .. 90% of the lower Nyquist
  double passband95 = 0;  // the same up to 95%
  double worstAlias = 0;  // dB relative to a full-scale tone
  double thdPlusN = 0;    // dB relative to the 1 kHz tone
};

[[nodiscard]] QualityFigures measureQuality(const Entry& entry, std::uint32_t inputRate,
                                            std::uint32_t outputRate, std::uint32_t targetBits);

// THD+N in dB of a 1 kHz sine through the entry's whole job, source format
// to target format: what a listener gets at the target's depth, where the
// depth's own noise (and, for pelmora, its dither) dominates.
[[nodiscard]] bool endToEndThdPlusN(const Entry& entry, const SoundFormat& source,
                                    const SoundFormat& target, double& result);

// Gain in dB of each of frequencies (input tones) and, where the first image
// of that tone (inputRate - f) lands below the output's Nyquist frequency,
// the image's level in dB relative to the tone (NaN elsewhere).
struct ResponsePoint {
  double frequency = 0;
  double gainDb = 0;
  double imageDb = 0;
};
[[nodiscard]] std::vector<ResponsePoint> measureResponse(const Entry& entry,
                                                         std::uint32_t inputRate,
                                                         std::uint32_t outputRate,
                                                         std::uint32_t targetBits,
                                                         const std::vector<double>& frequencies);

// A requantiser's noise: the error of its output against its input (the
// same rate, so nothing but the requantising differs), per channel, in
// units of full scale.
struct RequantiserNoise {
  double totalDb = 0;            // mean square, dB relative to full scale (RMS 1)
  double aWeightedDb = 0;        // the same through A-weighting
  double itu468Db = 0;           // through ITU-R 468 weighting (RMS reading)
  double meanSteps = 0;          // the error's mean, in steps of the target
  std::vector<double> spectrum;  // noiseSpectrum of the error, kNoiseBlock bins
};

inline constexpr std::size_t kNoiseBlock = 8192;

// errors: one error signal per channel; step: the target's step in full
// scale units (2^-(bits - 1)).
[[nodiscard]] RequantiserNoise measureRequantiserNoise(
    const std::vector<std::vector<double>>& errors, std::uint32_t rate, double step);
