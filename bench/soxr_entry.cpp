// libsoxr as an entry, at SOXR_HQ or SOXR_VHQ, single-threaded like every
// other entry. The job uses soxr's integer I/O wherever the WAV layout
// allows it (16-bit samples are handed over in place, 24-bit ones widened
// to 32), so that the peer does as few extra passes as it can; dither is
// switched off because every other entry rounds plainly.
#include <soxr.h>

#include "bench/entry.h"
#include "bench/pcm_layout.h"
#include "bench/stopwatch.h"

namespace {

// The variant field carries the soxr recipe itself.
unsigned long recipe(const Entry& entry) {
  return static_cast<unsigned long>(entry.variant);
}

double convert(const Entry& entry, const ConversionJob& job, std::vector<std::uint8_t>& output) {
  const Stopwatch clock;
  const std::uint32_t channels = job.source.channels;
  const std::size_t samplesIn = job.frames * channels;
  const std::size_t capacity =
      static_cast<std::size_t>(static_cast<double>(job.frames) * job.target.samplingRate /
                               job.source.samplingRate) +
      16;

  // Pre-step: the narrowest soxr integer type that holds the source.
  const bool narrowIn = job.source.bits <= 16;
  std::vector<std::int16_t> in16;
  std::vector<std::int32_t> in32;
  const void* in = job.bytes;
  if (job.source.bits == 8) {
    in16.resize(samplesIn);
    unpackToInt16(job.bytes, job.frames, job.source, in16.data());
    in = in16.data();
  } else if (job.source.bits == 24) {
    in32.resize(samplesIn);
    unpackToInt32(job.bytes, job.frames, job.source, in32.data());
    in = in32.data();
  }

  // soxr writes straight into the output when its samples already are the
  // target's layout; otherwise into a buffer the post-step packs.
  const bool narrowOut = job.target.bits <= 16;
  const bool direct =
      job.target.channels == channels && (job.target.bits == 16 || job.target.bits == 32);
  std::vector<std::uint8_t> staging;
  std::vector<std::uint8_t>& into = direct ? output : staging;
  into.resize(capacity * channels * (narrowOut ? 2 : 4));

  const soxr_io_spec_t io =
      soxr_io_spec(narrowIn ? SOXR_INT16_I : SOXR_INT32_I, narrowOut ? SOXR_INT16_I : SOXR_INT32_I);
  soxr_io_spec_t plain = io;
  plain.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(recipe(entry), 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t done = 0;
  if (soxr_oneshot(job.source.samplingRate, job.target.samplingRate, channels, in, job.frames,
                   nullptr, into.data(), capacity, &done, &plain, &quality, &runtime))
    return -1;

  if (direct) {
    output.resize(done * bytesPerFrame(job.target));
  } else {
    output.resize(done * bytesPerFrame(job.target));
    if (narrowOut)
      packFromInt16(reinterpret_cast<const std::int16_t*>(staging.data()), done, channels,
                    job.target, output.data());
    else
      packFromInt32(reinterpret_cast<const std::int32_t*>(staging.data()), done, channels,
                    job.target, output.data());
  }
  return clock.seconds();
}

bool resample(const Entry& entry, const std::vector<double>& input, std::uint32_t inputRate,
              std::uint32_t outputRate, std::uint32_t /*targetBits*/, std::vector<double>& output) {
  output.resize(
      static_cast<std::size_t>(static_cast<double>(input.size()) * outputRate / inputRate) + 16);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(recipe(entry), 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t done = 0;
  if (soxr_oneshot(inputRate, outputRate, 1, input.data(), input.size(), nullptr, output.data(),
                   output.size(), &done, &io, &quality, &runtime))
    return false;
  output.resize(done);
  return true;
}

}  // namespace

Entry makeSoxrEntry(bool veryHigh) {
  return {veryHigh ? "libsoxr VHQ" : "libsoxr HQ", "float64 I/O",
          static_cast<int>(veryHigh ? SOXR_VHQ : SOXR_HQ), convert, resample};
}
