// libsamplerate as an entry, at SRC_SINC_BEST_QUALITY. Its interface is
// float only, so the job unpacks to float, resamples in one src_simple call
// and packs the result into the target layout.
#include <samplerate.h>

#include "bench/entry.h"
#include "bench/pcm_layout.h"
#include "bench/stopwatch.h"

namespace {

// One whole-buffer rate change of interleaved float frames.
bool changeRate(const float* in, std::size_t frames, std::uint32_t channels, double ratio,
                std::vector<float>& out, std::size_t& produced) {
  // Room for the expected frames plus 16 spare, counted in samples: 1000 stereo frames at
  // 48000/44100 give 1088 whole frames, so 1104 frames or 2208 floats.
  out.resize((static_cast<std::size_t>(static_cast<double>(frames) * ratio) + 16) * channels);
  SRC_DATA data{};
  data.data_in = in;
  data.input_frames = static_cast<long>(frames);
  data.data_out = out.data();
  // libsamplerate counts frames here, not samples, so the vector's size is divided back by the
  // channel count.
  data.output_frames = static_cast<long>(out.size() / channels);
  data.src_ratio = ratio;
  data.end_of_input = 1;
  // On an error out keeps its enlarged size and produced is left untouched, so callers must use
  // neither.
  if (src_simple(&data, SRC_SINC_BEST_QUALITY, static_cast<int>(channels)) != 0) return false;
  produced = static_cast<std::size_t>(data.output_frames_gen);
  return true;
}

// The clock starts before the unpacking and is read after the packing, so allocation and both
// format conversions count towards the time. A failed conversion returns -1 in place of seconds.
double convert(const Entry& /*entry*/, const ConversionJob& job,
               std::vector<std::uint8_t>& output) {
  const Stopwatch clock;
  const std::uint32_t channels = job.source.channels;
  std::vector<float> in(job.frames * channels);
  unpackToFloat(job.bytes, job.frames, job.source, in.data());
  std::vector<float> out;
  std::size_t produced = 0;
  if (!changeRate(in.data(), job.frames, channels,
                  static_cast<double>(job.target.samplingRate) / job.source.samplingRate, out,
                  produced))
    return -1;
  // Sized from the frames really generated, so the spare room in out never reaches the packed
  // result.
  output.resize(produced * bytesPerFrame(job.target));
  packFromFloat(out.data(), produced, channels, job.target, output.data());
  return clock.seconds();
}

bool resample(const Entry& /*entry*/, const std::vector<double>& input, std::uint32_t inputRate,
              std::uint32_t outputRate, std::uint32_t /*targetBits*/, std::vector<double>& output) {
  const std::vector<float> in(input.begin(), input.end());
  std::vector<float> out;
  std::size_t produced = 0;
  // The input is a single channel, so its sample count is also its frame count.
  if (!changeRate(in.data(), in.size(), 1, static_cast<double>(outputRate) / inputRate, out,
                  produced))
    return false;
  // Copies only the generated samples, as out is longer than that.
  output.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced));
  return true;
}

}  // namespace

Entry makeSamplerateEntry() {
  return {"libsamplerate best", "float32 I/O", 0, convert, resample};
}
