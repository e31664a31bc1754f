// pelmora's own converter as an entry. The timed job takes the road a run
// takes for one file: the source, written as a WAV file beforehand, opened
// and its header read (openWaveSource), then converted in pieces into the
// destination's temporary and published under its name (convertWaveFile),
// on one thread as the peers run, its files in the page cache. The quality
// measurements reach one stage further in, to the chain of
// resampler stages, so that the filters chosen for the case's depth are measured
// without the dithered requantisation to that depth on top; each such
// measurement is checked against the real conversion.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>

#include "bench/entry.h"
#include "bench/pcm_layout.h"
#include "bench/stopwatch.h"
#include "convert/filter_design.h"
#include "convert/pcm_conversion.h"
#include "convert/pcm_conversion_state.h"
#include "convert/precision.h"
#include "convert/rate_chain.h"
#include "convert/rate_plan.h"
#include "platform/directory_handle.h"
#include "sound/wave_file_convert.h"
#include "sound/wave_writer_impl.h"
#include "tests/oracle/wave_oracle.h"

namespace {

// Fills the tests' whole-file record (tests/oracle) with a copy of bytes,
// for the one-pass conversion the measurements are checked against.
void fill(WaveData& wave, const SoundFormat& format, const std::uint8_t* bytes, std::size_t size) {
  wave.reset();
  wave.format = format;
  wave.dataSize = static_cast<std::uint32_t>(size);
  wave.data.reset(new std::uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(wave.data.get(), bytes, size);
}

// Drives the converter's chain of resampler stages the way its
// whole-buffer path does (feeding whenever it asks, silence after the
// end), but keeps the real-valued output, so that the filters are measured
// without the target's quantisation.
template <typename T>
bool changeRate(const std::vector<double>& input, std::uint32_t inputRate, std::uint32_t outputRate,
                std::uint32_t targetBits, std::vector<double>& output) {
  RateChain<T> chain;
  if (!openRateChain(chain, planRateChange(inputRate, outputRate, targetBits), 1)) return false;
  chain.rewind();
  const std::uint64_t common = std::gcd(inputRate, outputRate);
  const auto outFrames = static_cast<std::int64_t>(
      scaledFrameCount(input.size(), outputRate / common, inputRate / common));
  const std::vector<T> in(input.begin(), input.end());
  const auto inFrames = static_cast<std::int64_t>(in.size());
  std::vector<T> out(static_cast<std::size_t>(outFrames));
  std::int64_t fed = 0;
  const auto read = [&](const T** planes) -> std::int64_t {
    const std::int64_t m = std::min(kResamplerSlice, inFrames - fed);
    planes[0] = in.data() + fed;
    fed += m;
    return m;
  };
  for (std::int64_t produced = 0; produced < outFrames;) {
    T* const planes[1] = {out.data() + produced};
    const std::int64_t n =
        chain.pull(planes, std::min(kResamplerSlice, outFrames - produced), read);
    if (n == 0) return false;
    produced += n;
  }
  output.assign(out.begin(), out.end());
  return true;
}

// Guards the measurement against drifting from the program: the real
// conversion of the same signal to the case's depth must equal the
// real-valued output to within its dither and rounding (under 2 steps).
bool matchesConverter(const std::vector<double>& input, std::uint32_t inputRate,
                      std::uint32_t outputRate, std::uint32_t targetBits,
                      const std::vector<double>& output) {
  const SoundFormat source{inputRate, 32, 1};
  std::vector<std::uint8_t> bytes(input.size() * bytesPerFrame(source));
  packFromDouble(input.data(), input.size(), 1, source, bytes.data());
  WaveData wave;
  fill(wave, source, bytes.data(), bytes.size());
  if (wave.convert({outputRate, targetBits, 1}) != WR_OKAY) return false;
  const std::size_t frames = wave.dataSize / (targetBits / 8);
  std::vector<double> converted(frames);
  unpackToDouble(wave.data.get(), frames, wave.format, converted.data());
  const double step = std::ldexp(1.0, 1 - static_cast<int>(targetBits));
  double worst = frames == output.size() ? 0 : HUGE_VAL;
  for (std::size_t i = 0; i < frames && i < output.size(); ++i)
    worst = std::max(worst, std::abs(converted[i] - output[i]));
  if (worst < 2 * step) return true;
  std::fprintf(stderr,
               "pelmora: the measured resampler path differs from the converter at %u -> %u "
               "Hz, %u bits (%.2f steps); quality not reported\n",
               inputRate, outputRate, targetBits, worst / step);
  return false;
}

// A folder of the bench's own for the timed job's files, removed at exit.
struct ScratchFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("pelmora-converter-bench-" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

double convert(const Entry& /*entry*/, const ConversionJob& job,
               std::vector<std::uint8_t>& output) {
  static const ScratchFolder scratch;
  const std::size_t size = job.frames * bytesPerFrame(job.source);
  {
    // The source file, written before the clock starts.
    const auto header = wave_detail::canonicalHeader(job.source, static_cast<std::uint32_t>(size));
    std::ofstream in(scratch.path / "in.wav", std::ios::binary | std::ios::trunc);
    in.write(reinterpret_cast<const char*>(header.data()), header.size());
    in.write(reinterpret_cast<const char*>(job.bytes), static_cast<std::streamsize>(size));
    if (!in) return -1;
  }
  // A new destination, as in a run into a fresh tree: replacing one would
  // add the flush to the device that keeps a replaced file whole.
  std::error_code error;
  std::filesystem::remove(scratch.path / "out.wav", error);
  DirectoryHandle dir;
  if (!openDirectory(scratch.path.string(), dir)) return -1;
  // Every repeat designs its filters, as the first file of a run does and
  // as the peers, set up afresh for each job, do too; the later files of a
  // bulk run are served them from the program's cache.
  forgetFilterDesigns();
  const Stopwatch clock;
  WaveSource source;
  if (openWaveSource(dir, "in.wav", source) != WR_OKAY) return -1;
  if (convertWaveFile(source, job.target, dir, "out.wav", SaveOptions{}, PieceRunner{},
                      PieceMemoryGate{}) != WR_OKAY)
    return -1;
  const double seconds = clock.seconds();
  std::ifstream out(scratch.path / "out.wav", std::ios::binary);
  output.assign(std::istreambuf_iterator<char>(out), {});
  if (output.size() < wave_detail::kHeaderSize) return -1;
  output.erase(output.begin(), output.begin() + wave_detail::kHeaderSize);
  return seconds;
}

bool resample(const Entry& /*entry*/, const std::vector<double>& input, std::uint32_t inputRate,
              std::uint32_t outputRate, std::uint32_t targetBits, std::vector<double>& output) {
  // The converter's own choice of arithmetic.
  const bool ok = computesInFloat(inputRate, outputRate, targetBits)
                      ? changeRate<float>(input, inputRate, outputRate, targetBits, output)
                      : changeRate<double>(input, inputRate, outputRate, targetBits, output);
  return ok && matchesConverter(input, inputRate, outputRate, targetBits, output);
}

}  // namespace

Entry makePelmoraEntry() {
  return {"pelmora",
          "its own chain of resampler stages with the filters and arithmetic of the case's "
          "target depth (float below 24 bits, double from 24 bits or for falls of more than " +
              std::to_string(kLargestFloatDecimation) + " times), output kept real-valued",
          0, convert, resample};
}
