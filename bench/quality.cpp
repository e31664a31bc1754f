// Every measurement feeds a sum of tones through the entry and analyses a
// 2^16-sample block from the middle of the output, well clear of the start
// and end where the filters ramp in and out. Magnitudes need no alignment,
// so each entry's own delay does not matter.
#include "bench/quality.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bench/fourier_analysis.h"
#include "bench/pcm_layout.h"
#include "bench/test_signal.h"

namespace {

constexpr std::size_t kBlock = 65536;
constexpr std::size_t kMargin = 16384;  // output samples skipped before the block
constexpr std::size_t kPasses = 4;      // tone sets per sweep, to keep tones apart

double toDb(double ratio) {
  return 20.0 * std::log10(std::max(ratio, 1e-15));
}

// Runs tones through the entry; block receives the analysed output part.
// The rate pair and target depth one measurement runs at.
struct Pair {
  std::uint32_t inputRate;
  std::uint32_t outputRate;
  std::uint32_t targetBits;
};

bool runTones(const Entry& entry, const Pair& pair, const std::vector<Tone>& tones,
              std::vector<double>& block) {
  const std::uint32_t inputRate = pair.inputRate;
  const std::uint32_t outputRate = pair.outputRate;
  const auto inputLength = static_cast<std::size_t>(
      std::ceil(static_cast<double>(kBlock + 3 * kMargin) * inputRate / outputRate));
  const std::vector<double> input = toneSum(tones, inputRate, inputLength);
  std::vector<double> output;
  if (!entry.resample(entry, input, inputRate, outputRate, pair.targetBits, output)) return false;
  if (output.size() < kMargin + kBlock) return false;
  block.assign(output.begin() + kMargin, output.begin() + kMargin + kBlock);
  return true;
}

// Splits frequencies into kPasses interleaved tone sets of amplitude each.
std::vector<std::vector<Tone>> toneSets(const std::vector<double>& frequencies, double amplitude) {
  std::vector<std::vector<Tone>> sets(kPasses);
  for (std::size_t i = 0; i < frequencies.size(); ++i)
    sets[i % kPasses].push_back({frequencies[i], amplitude});
  return sets;
}

// Gains of frequencies, in the same order; empty when the entry fails.
std::vector<double> gains(const Entry& entry, const Pair& pair,
                          const std::vector<double>& frequencies, const AnalysisWindow& window) {
  constexpr double kAmplitude = 0.02;
  std::vector<double> result(frequencies.size());
  const auto sets = toneSets(frequencies, kAmplitude);
  std::vector<double> block;
  for (std::size_t pass = 0; pass < kPasses; ++pass) {
    if (!runTones(entry, pair, sets[pass], block)) return {};
    for (std::size_t i = pass; i < frequencies.size(); i += kPasses)
      result[i] = toneAmplitude(block, window, frequencies[i], pair.outputRate) / kAmplitude;
  }
  return result;
}

// Highest component of the output in [low, high] Hz, in dB relative to a
// full-scale tone, over tone sets where no input tone belongs in that band.
bool worstComponent(const Entry& entry, const Pair& pair, const std::vector<double>& frequencies,
                    double low, double high, const AnalysisWindow& window, double& worst) {
  constexpr double kAmplitude = 0.1;
  worst = -std::numeric_limits<double>::infinity();
  std::vector<double> block;
  for (const auto& tones : toneSets(frequencies, kAmplitude)) {
    if (!runTones(entry, pair, tones, block)) return false;
    const std::vector<double> power = powerSpectrum(block, window);
    const double binHz = static_cast<double>(pair.outputRate) / kBlock;
    const auto first = static_cast<std::size_t>(std::ceil(low / binHz));
    const auto last = std::min(power.size() - 1, static_cast<std::size_t>(high / binHz));
    for (std::size_t k = first; k <= last; ++k)
      worst = std::max(worst, toDb(binAmplitude(power[k], window) / kAmplitude));
  }
  return true;
}

// THD+N in dB of a block holding a sine at frequency: everything from 20 Hz
// to the Nyquist frequency outside the tone's main lobe, against the tone.
double blockThdPlusN(const std::vector<double>& block, const AnalysisWindow& window,
                     double frequency, std::uint32_t rate) {
  const std::vector<double> power = powerSpectrum(block, window);
  const double binHz = static_cast<double>(rate) / kBlock;
  const double toneBin = frequency / binHz;
  const auto first = static_cast<std::size_t>(std::ceil(20.0 / binHz));
  double tone = 0;
  double rest = 0;
  for (std::size_t k = first; k < power.size(); ++k) {
    if (std::abs(static_cast<double>(k) - toneBin) <= AnalysisWindow::mainLobeBins())
      tone += power[k];
    else
      rest += power[k];
  }
  return 10.0 * std::log10(std::max(rest, 1e-300) / tone);
}

constexpr double kThdFrequency = 1000.0;
const double kThdAmplitude = std::pow(10.0, -1.0 / 20);  // -1 dBFS: no clipping on overshoot

bool thdPlusN(const Entry& entry, const Pair& pair, const AnalysisWindow& window, double& result) {
  std::vector<double> block;
  if (!runTones(entry, pair, {{kThdFrequency, kThdAmplitude}}, block)) return false;
  result = blockThdPlusN(block, window, kThdFrequency, pair.outputRate);
  return true;
}

}  // namespace

QualityFigures measureQuality(const Entry& entry, std::uint32_t inputRate, std::uint32_t outputRate,
                              std::uint32_t targetBits) {
  const Pair pair{inputRate, outputRate, targetBits};
  QualityFigures figures;
  const AnalysisWindow window(kBlock);
  const double lowerNyquist = std::min(inputRate, outputRate) / 2.0;

  std::vector<double> passband = spread(20.0, 0.95 * lowerNyquist, 241);
  passband.push_back(0.9 * lowerNyquist);
  const std::vector<double> g = gains(entry, pair, passband, window);
  if (g.empty()) return figures;
  for (std::size_t i = 0; i < passband.size(); ++i) {
    const double deviation = std::abs(toDb(g[i]));
    if (passband[i] <= 0.9 * lowerNyquist * (1 + 1e-12))
      figures.passband90 = std::max(figures.passband90, deviation);
    figures.passband95 = std::max(figures.passband95, deviation);
  }

  // Tones placed so that what the filter lets through lands at least 5% of
  // the lower Nyquist frequency away from the edge: aliases below 95% of it
  // when the rate goes down, images above 105% of it when the rate goes up.
  bool ok;
  if (inputRate > outputRate) {
    ok = worstComponent(entry, pair, spread(1.05 * lowerNyquist, 0.98 * inputRate / 2.0, 32), 20.0,
                        0.95 * lowerNyquist, window, figures.worstAlias);
  } else {
    const double low = std::max(20.0, inputRate - outputRate / 2.0);
    ok = worstComponent(entry, pair, spread(low, 0.95 * lowerNyquist, 32), 1.05 * lowerNyquist,
                        outputRate / 2.0, window, figures.worstAlias);
  }
  if (!ok || !thdPlusN(entry, pair, window, figures.thdPlusN)) return figures;
  figures.available = true;
  return figures;
}

bool endToEndThdPlusN(const Entry& entry, const SoundFormat& source, const SoundFormat& target,
                      double& result) {
  const auto frames = static_cast<std::size_t>(std::ceil(
      static_cast<double>(kBlock + 3 * kMargin) * source.samplingRate / target.samplingRate));
  const std::vector<double> tone =
      toneSum({{kThdFrequency, kThdAmplitude}}, source.samplingRate, frames);
  std::vector<double> interleaved(frames * source.channels);
  for (std::size_t f = 0; f < frames; ++f)
    for (std::uint32_t c = 0; c < source.channels; ++c)
      interleaved[f * source.channels + c] = tone[f];
  std::vector<std::uint8_t> bytes(frames * bytesPerFrame(source));
  packFromDouble(interleaved.data(), frames, source.channels, source, bytes.data());
  std::vector<std::uint8_t> output;
  if (entry.convert(entry, {source, target, bytes.data(), frames}, output) < 0) return false;
  const std::size_t produced = output.size() / bytesPerFrame(target);
  if (produced < kMargin + kBlock) return false;
  std::vector<double> decoded(produced * target.channels);
  unpackToDouble(output.data(), produced, target, decoded.data());
  // The first channel stands for all: every case's channels carry the same.
  std::vector<double> block(kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) block[i] = decoded[(kMargin + i) * target.channels];
  result = blockThdPlusN(block, AnalysisWindow(kBlock), kThdFrequency, target.samplingRate);
  return true;
}

std::vector<ResponsePoint> measureResponse(const Entry& entry, std::uint32_t inputRate,
                                           std::uint32_t outputRate, std::uint32_t targetBits,
                                           const std::vector<double>& frequencies) {
  const Pair pair{inputRate, outputRate, targetBits};
  const AnalysisWindow window(kBlock);
  constexpr double kAmplitude = 0.02;
  std::vector<ResponsePoint> points(frequencies.size());
  const auto sets = toneSets(frequencies, kAmplitude);
  std::vector<double> block;
  for (std::size_t pass = 0; pass < kPasses; ++pass) {
    const bool ok = runTones(entry, pair, sets[pass], block);
    for (std::size_t i = pass; i < frequencies.size(); i += kPasses) {
      const double f = frequencies[i];
      const double nan = std::numeric_limits<double>::quiet_NaN();
      const double image = inputRate - f;
      points[i].frequency = f;
      points[i].gainDb = ok ? toDb(toneAmplitude(block, window, f, outputRate) / kAmplitude) : nan;
      points[i].imageDb = ok && image > inputRate / 2.0 && image < outputRate / 2.0
                              ? toDb(toneAmplitude(block, window, image, outputRate) / kAmplitude)
                              : nan;
    }
  }
  return points;
}

RequantiserNoise measureRequantiserNoise(const std::vector<std::vector<double>>& errors,
                                         std::uint32_t rate, double step) {
  RequantiserNoise noise;
  noise.spectrum.assign(kNoiseBlock / 2 + 1, 0.0);
  double sum = 0;
  std::size_t count = 0;
  for (const std::vector<double>& error : errors) {
    const std::vector<double> spectrum = noiseSpectrum(error, kNoiseBlock);
    for (std::size_t k = 0; k < spectrum.size(); ++k)
      noise.spectrum[k] += spectrum[k] / static_cast<double>(errors.size());
    for (double e : error) sum += e;
    count += error.size();
  }
  double total = 0, a = 0, itu = 0;
  for (std::size_t k = 1; k < noise.spectrum.size(); ++k) {
    const double f = static_cast<double>(k) * rate / kNoiseBlock;
    total += noise.spectrum[k];
    a += noise.spectrum[k] * aWeighting(f) * aWeighting(f);
    itu += noise.spectrum[k] * itu468Weighting(f) * itu468Weighting(f);
  }
  noise.totalDb = 10.0 * std::log10(total);
  noise.aWeightedDb = 10.0 * std::log10(a);
  noise.itu468Db = 10.0 * std::log10(itu);
  noise.meanSteps = sum / static_cast<double>(count) / step;
  return noise;
}
