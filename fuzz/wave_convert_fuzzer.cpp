// libFuzzer target for the sample converter. The input's first bytes choose
// a source and a target format and how long the input is, the rest are the
// samples. Formats reach everything the WAV reader lets through: any 32-bit
// rate, any 16-bit bit and channel count; a mode byte lets either be drawn
// raw or from the supported values, and the target rate be drawn raw or as
// the source rate times a ratio, so that conversions between rates in the
// billions are reached as well as refusals. The samples are repeated to
// make inputs of several 2048-frame blocks from a short fuzz input.
//
// Besides the sanitizers' checks it traps when the result code does not
// match whether the pair is supported, when a conversion reports success
// with any other length than floor(frames * target rate / source rate)
// whole frames or beyond its buffer's capacity, when a failing conversion
// changes the record, when the same conversion run twice gives different
// bytes (which would mean a read of memory nobody wrote), and when the
// conversion run in pieces, last piece first, gives other bytes than one
// pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/pcm_stream.h"
#include "sound/output_capacity.h"
#include "sound/wave_data.h"
#include "tests/wave_record.h"

namespace {

[[noreturn]] void fail() {
  __builtin_trap();
}

// Up to four bytes, big-endian; missing bytes read as zeros.
std::uint32_t take(const std::uint8_t*& bytes, std::size_t& size, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    value <<= 8;
    if (size > 0) {
      value |= *bytes++;
      --size;
    }
  }
  return value;
}

constexpr std::uint32_t kDepths[] = {8, 16, 24, 32};

// Mode bits: raw bits, raw channels, raw target rate.
SoundFormat takeFormat(const std::uint8_t*& bytes, std::size_t& size, std::uint32_t mode) {
  SoundFormat format;
  format.samplingRate = take(bytes, size, 4);
  format.bits = (mode & 1) != 0 ? take(bytes, size, 2) : kDepths[take(bytes, size, 1) % 4];
  format.channels = (mode & 2) != 0 ? take(bytes, size, 2) : 1 + take(bytes, size, 1) % 8;
  return format;
}

// Bounds that keep one run well inside the fuzzer's time limit: samples in
// and out (per conversion, and each input runs it twice).
constexpr std::uint64_t kMostInputSamples = 1 << 17;
constexpr std::uint64_t kMostOutputSamples = 1 << 19;
constexpr std::uint64_t kBlockFrames = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::uint32_t mode = take(bytes, size, 1);
  const SoundFormat source = takeFormat(bytes, size, mode);
  SoundFormat target = takeFormat(bytes, size, mode >> 3);
  if ((mode & 4) == 0) {
    // The source rate times (1..256) / (1..256).
    const std::uint64_t up = 1 + take(bytes, size, 1);
    const std::uint64_t down = 1 + take(bytes, size, 1);
    const std::uint64_t rate = std::uint64_t{source.samplingRate} * up / down;
    target.samplingRate =
        static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rate, 1, 0xFFFFFFFFu));
  }
  const std::uint64_t extraBlocks = take(bytes, size, 1) % 8;
  if (size > 1 << 16) return 0;

  // The samples, repeated to add extraBlocks blocks of frames, within the
  // bounds (a refused format gets the fuzz bytes as they are).
  std::vector<std::uint8_t> samples(bytes, bytes + size);
  const std::uint64_t frameBytes = blockAlignment(source);
  if (conversionSupported(source, target) && size > 0) {
    const std::uint64_t channels = std::max(source.channels, target.channels);
    std::uint64_t frames = size / frameBytes + extraBlocks * kBlockFrames;
    frames = std::min(frames, kMostInputSamples / channels);
    frames =
        std::min(frames, kMostOutputSamples / channels * source.samplingRate / target.samplingRate);
    frames = std::max<std::uint64_t>(frames, size / frameBytes == 0 ? 0 : 1);
    samples.resize(static_cast<std::size_t>(frames * frameBytes));
    for (std::size_t i = size; i < samples.size(); ++i) samples[i] = samples[i % size];
  }

  WaveData first = wave_test::recordOf(source, samples);
  const WaveResult result = first.convert(target);
  if ((result == WR_ACM_OPEN_ERROR) != !conversionSupported(source, target)) fail();
  if (result != WR_OKAY) {
    if (result != WR_OUT_OF_MEMORY && result != WR_ACM_OPEN_ERROR &&
        result != WR_ACM_PREPARATION_ERROR && result != WR_ACM_CONVERT_ERROR)
      fail();
    if (!(first.format == source) || first.dataSize != samples.size() ||
        (!samples.empty() && std::memcmp(first.data.get(), samples.data(), samples.size()) != 0))
      fail();
    return 0;
  }

  // Success: exactly floor(frames * targetRate / sourceRate) whole frames,
  // within the capacity the record set aside.
  const std::uint64_t sourceFrames = samples.size() / frameBytes;
  const std::uint64_t targetFrames =
      sourceFrames * target.samplingRate / source.samplingRate;  // below 2^52
  if (!(first.format == target) || first.dataSize != targetFrames * blockAlignment(target)) fail();
  if (first.dataSize > outputCapacity(static_cast<std::uint32_t>(samples.size()), source, target))
    fail();

  WaveData second = wave_test::recordOf(source, samples);
  if (second.convert(target) != WR_OKAY || second.dataSize != first.dataSize ||
      std::memcmp(first.data.get(), second.data.get(), first.dataSize) != 0)
    fail();

  if (first.dataSize == 0) return 0;
  PcmStream stream;
  PcmBuffers buffers;
  std::vector<std::uint8_t> pieced(first.dataSize);
  buffers.source = samples.data();
  buffers.sourceBytes = samples.size();
  buffers.destination = pieced.data();
  buffers.destinationCapacity = pieced.size();
  PcmWork work;
  if (!openConversion(stream, source, target) || !prepareConversion(stream, buffers) ||
      !openPieceWork(stream, work))
    return 0;  // memory ran out: nothing to compare
  seedDitherFromSource(stream, buffers);
  for (std::uint64_t piece = conversionPieceCount(stream, buffers); piece-- > 0;)
    if (!convertPiece(stream, work, buffers, piece)) fail();
  if (std::memcmp(first.data.get(), pieced.data(), first.dataSize) != 0) fail();
  return 0;
}
