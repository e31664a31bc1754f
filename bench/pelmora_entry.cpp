// pelmora's own converter as an entry, driven through the sound record
// exactly as a run drives it: one WaveData::convert over the whole buffer.
#include <cstring>

#include "bench/entry.h"
#include "bench/pcm_layout.h"
#include "bench/stopwatch.h"
#include "convert/pcm_stream.h"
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
    return resampleBits_ == 0 ? "not available"
                              : std::to_string(resampleBits_) + "-bit integer I/O";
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
                std::vector<double>& output) override {
    // The widest integer depth the converter accepts at this rate pair, so
    // that quantisation stays far below what is being measured.
    resampleBits_ = 0;
    for (std::uint32_t bits : {32u, 24u, 16u}) {
      PcmStream probe;
      if (openConversion(probe, {inputRate, bits, 1}, {outputRate, bits, 1})) {
        closeConversion(probe);
        resampleBits_ = bits;
        break;
      }
    }
    if (resampleBits_ == 0) return false;
    const SoundFormat source{inputRate, resampleBits_, 1};
    std::vector<std::uint8_t> bytes(input.size() * bytesPerFrame(source));
    packFromDouble(input.data(), input.size(), 1, source, bytes.data());
    WaveData wave;
    fill(wave, source, bytes.data(), bytes.size());
    if (wave.convert({outputRate, resampleBits_, 1}) != WR_OKAY) return false;
    output.resize(wave.dataSize / (resampleBits_ / 8));
    unpackToDouble(wave.data.get(), output.size(), wave.format, output.data());
    return true;
  }

 private:
  std::uint32_t resampleBits_ = 0;
};

}  // namespace

std::unique_ptr<Entry> makePelmoraEntry() {
  return std::make_unique<PelmoraEntry>();
}
