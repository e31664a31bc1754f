// pelmora's own converter as an entry. The timed job goes through the sound
// record exactly as a run does: one WaveData::convert over the whole buffer.
// The quality measurements reach one stage further in, to the resampler, so
// that the filter chosen for the case's depth is measured without the
// dithered requantisation to that depth on top.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "bench/entry.h"
#include "bench/pcm_layout.h"
#include "bench/stopwatch.h"
#include "convert/filter_design.h"
#include "convert/pcm_stream.h"
#include "convert/resampler.h"
#include "sound/wave_data.h"

namespace {

// Fills a sound record with a copy of bytes; the copy stands for the file
// load, which is not part of the conversion being timed.
void fill(WaveData& wave, const SoundFormat& format, const std::uint8_t* bytes, std::size_t size) {
  wave.reset();
  wave.format = format;
  wave.dataSize = static_cast<std::uint32_t>(size);
  wave.data.reset(new std::uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(wave.data.get(), bytes, size);
}

class PelmoraEntry final : public Entry {
 public:
  std::string name() const override { return "pelmora"; }

  std::string resolution() const override {
    return "its own resampler stage with the filter and arithmetic of the case's target depth "
           "(float for 8/16-bit targets, double for 24/32), output not requantised";
  }

  double convert(const ConversionJob& job, std::vector<std::uint8_t>& output) override {
    WaveData wave;
    fill(wave, job.source, job.bytes, job.frames * bytesPerFrame(job.source));
    const Stopwatch clock;
    if (wave.convert(job.target) != WR_OKAY) return -1;
    const double seconds = clock.seconds();
    output.assign(wave.data.get(), wave.data.get() + wave.dataSize);
    return seconds;
  }

  bool resample(const std::vector<double>& input, std::uint32_t inputRate, std::uint32_t outputRate,
                std::uint32_t targetBits, std::vector<double>& output) override {
    // The same choice of arithmetic the converter makes for this depth.
    if (targetBits < 24) return changeRate<float>(input, inputRate, outputRate, targetBits, output);
    return changeRate<double>(input, inputRate, outputRate, targetBits, output);
  }

 private:
  // Drives the converter's resampler the way its whole-buffer path does
  // (feed while it asks, silence after the end), but on real samples, so
  // that the filter is measured without the target's quantisation.
  template <typename T>
  static bool changeRate(const std::vector<double>& input, std::uint32_t inputRate,
                         std::uint32_t outputRate, std::uint32_t targetBits,
                         std::vector<double>& output) {
    constexpr std::int64_t kFeed = 4096;
    const std::uint64_t common = std::gcd(inputRate, outputRate);
    const std::uint64_t up = outputRate / common;
    const std::uint64_t down = inputRate / common;
    Resampler<T> resampler;
    if (!openResampler(resampler, up, down, 1, kFeed, filterSpecForBits(targetBits))) return false;
    resampler.rewind();
    const std::vector<T> in(input.begin(), input.end());
    const auto inFrames = static_cast<std::int64_t>(in.size());
    const auto outFrames = static_cast<std::int64_t>(scaledFrameCount(in.size(), up, down));
    std::vector<T> out(static_cast<std::size_t>(outFrames));
    std::int64_t fed = 0;
    std::int64_t produced = 0;
    while (produced < outFrames) {
      T* const planes[1] = {out.data() + produced};
      const std::int64_t n =
          resampler.produce(planes, std::min(kResamplerChunk, outFrames - produced));
      if (n > 0) {
        produced += n;
      } else if (fed < inFrames) {
        const std::int64_t m = std::min(kFeed, inFrames - fed);
        const T* const from[1] = {in.data() + fed};
        if (!resampler.feed(from, m)) return false;
        fed += m;
      } else if (!resampler.feedSilence(kFeed)) {
        return false;
      }
    }
    output.assign(out.begin(), out.end());
    return true;
  }
};

}  // namespace

std::unique_ptr<Entry> makePelmoraEntry() {
  return std::make_unique<PelmoraEntry>();
}
