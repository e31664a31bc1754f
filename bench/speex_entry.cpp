// speexdsp's resampler as an entry, at quality 10 (its best). Its 16-bit
// interface is used when source and target fit in 16 bits, its float one
// otherwise. speex leaves its filter delay in the output and keeps the last
// input in its history, so the job skips the leading zeros and feeds the
// latency's worth of silence at the end to get every output frame out.
#include <speex/speex_resampler.h>

#include "bench/entry.h"
#include "bench/pcm_layout.h"
#include "bench/stopwatch.h"

namespace {

constexpr int kQuality = 10;

// Picks the speex call at compile time by sample size: four bytes for float, two for 16-bit
// integers. Both lengths are frames per channel and work in two directions: they go in as what is
// available and come back as what was consumed and written.
template <typename Sample>
int process(SpeexResamplerState* state, const Sample* in, spx_uint32_t* inLength, Sample* out,
            spx_uint32_t* outLength) {
  if constexpr (sizeof(Sample) == sizeof(float))
    return speex_resampler_process_interleaved_float(state, in, inLength, out, outLength);
  else
    return speex_resampler_process_interleaved_int(state, in, inLength, out, outLength);
}

// Resamples frames interleaved frames into out; false on an error.
template <typename Sample>
bool changeRate(const Sample* in, std::size_t frames, std::uint32_t channels,
                std::uint32_t inputRate, std::uint32_t outputRate, std::vector<Sample>& out,
                std::size_t& produced) {
  int error = 0;
  SpeexResamplerState* state =
      speex_resampler_init(channels, inputRate, outputRate, kQuality, &error);
  if (state == nullptr) return false;
  // Must come before the first processing call, since it moves the resampler's starting point past
  // the filter's leading zeros.
  speex_resampler_skip_zeros(state);
  // The exact output length, rounded down: 1000 frames from 44100 to 48000 give 1088. The loop
  // below stops there, and the 64 extra frames in out are only headroom.
  const std::size_t wanted =
      static_cast<std::size_t>(static_cast<double>(frames) * outputRate / inputRate);
  out.resize((wanted + 64) * channels);
  const std::vector<Sample> silence(
      static_cast<std::size_t>(speex_resampler_get_input_latency(state) + 1) * channels);
  produced = 0;
  bool ok = true;
  // The first pass feeds the real input, the second the silence that pushes out the tail still
  // held in the filter. The second pass ends early once enough frames have come out.
  for (int pass = 0; pass < 2 && ok; ++pass) {
    const Sample* from = pass == 0 ? in : silence.data();
    std::size_t left = pass == 0 ? frames : silence.size() / channels;
    while (left > 0 && produced < wanted) {
      auto inLength = static_cast<spx_uint32_t>(left);
      // Offers all the room left, headroom included, so the last call may go past wanted.
      auto outLength = static_cast<spx_uint32_t>(out.size() / channels - produced);
      // A call that neither consumes nor writes anything would repeat forever, so it counts as a
      // failure.
      if (process(state, from, &inLength, out.data() + produced * channels, &outLength) != 0 ||
          (inLength == 0 && outLength == 0)) {
        ok = false;
        break;
      }
      // The pointer advances in samples but left in frames, hence the channel factor here alone.
      from += static_cast<std::size_t>(inLength) * channels;
      left -= inLength;
      produced += outLength;
    }
  }
  // Errors in the loop break rather than return, so the state is released on success and failure
  // alike.
  speex_resampler_destroy(state);
  // Drops frames beyond wanted by count only; out keeps its size, so callers must go by produced.
  if (produced > wanted) produced = wanted;
  return ok;
}

double convert(const Entry& /*entry*/, const ConversionJob& job,
               std::vector<std::uint8_t>& output) {
  const Stopwatch clock;
  const std::uint32_t channels = job.source.channels;
  const std::uint32_t inRate = job.source.samplingRate;
  const std::uint32_t outRate = job.target.samplingRate;
  std::size_t produced = 0;
  // The integer path needs both ends to fit in 16 bits; a 16-bit source with a 24-bit target goes
  // through float.
  if (job.source.bits <= 16 && job.target.bits <= 16) {
    std::vector<std::int16_t> in16;
    // 16-bit input is read where it lies, without a copy; only 8-bit input is widened into in16
    // first.
    const auto* in = reinterpret_cast<const std::int16_t*>(job.bytes);
    if (job.source.bits == 8) {
      in16.resize(job.frames * channels);
      unpackToInt16(job.bytes, job.frames, job.source, in16.data());
      in = in16.data();
    }
    std::vector<std::int16_t> out;
    if (!changeRate(in, job.frames, channels, inRate, outRate, out, produced)) return -1;
    output.resize(produced * bytesPerFrame(job.target));
    packFromInt16(out.data(), produced, channels, job.target, output.data());
  } else {
    std::vector<float> in(job.frames * channels);
    unpackToFloat(job.bytes, job.frames, job.source, in.data());
    std::vector<float> out;
    if (!changeRate(in.data(), job.frames, channels, inRate, outRate, out, produced)) return -1;
    output.resize(produced * bytesPerFrame(job.target));
    packFromFloat(out.data(), produced, channels, job.target, output.data());
  }
  return clock.seconds();
}

bool resample(const Entry& /*entry*/, const std::vector<double>& input, std::uint32_t inputRate,
              std::uint32_t outputRate, std::uint32_t /*targetBits*/, std::vector<double>& output) {
  // Narrowed to float because changeRate is used here with its float interface, then widened again
  // on the way out.
  const std::vector<float> in(input.begin(), input.end());
  std::vector<float> out;
  std::size_t produced = 0;
  if (!changeRate(in.data(), in.size(), 1, inputRate, outputRate, out, produced)) return false;
  output.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced));
  return true;
}

}  // namespace

Entry makeSpeexEntry() {
  return {"speexdsp q10", "float32 I/O", 0, convert, resample};
}
