// libFuzzer target for the sample converter. The input's first bytes choose
// a source and a target format, the rest are the samples. Besides the
// sanitizers' checks it traps when a conversion reports success with the
// wrong amount of output, when a failing conversion changes the record, and
// when the same conversion run twice gives different bytes (which would
// mean a read of memory nobody wrote).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sound/output_capacity.h"
#include "sound/wave_data.h"

namespace {

[[noreturn]] void fail() {
  __builtin_trap();
}

std::uint32_t take(const std::uint8_t*& bytes, std::size_t& size, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count && size > 0; ++i, --size) value = value << 8 | *bytes++;
  return value;
}

// Rates up to 2^18 keep a single conversion, filter design included, well
// inside the fuzzer's time limit while still reaching odd ratios; depths
// and channel counts are taken small so that refusals stay a minority.
SoundFormat takeFormat(const std::uint8_t*& bytes, std::size_t& size) {
  SoundFormat format;
  format.samplingRate = take(bytes, size, 3) & 0x3FFFF;
  format.bits = take(bytes, size, 1) & 0x3F;
  format.channels = take(bytes, size, 1) & 0x0F;
  return format;
}

WaveData recordOf(const SoundFormat& format, const std::uint8_t* bytes, std::size_t size) {
  WaveData wave;
  wave.format = format;
  wave.dataSize = static_cast<std::uint32_t>(size);
  wave.data.reset(new std::uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(wave.data.get(), bytes, size);
  return wave;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const SoundFormat source = takeFormat(bytes, size);
  const SoundFormat target = takeFormat(bytes, size);
  if (size > 1 << 16) return 0;

  WaveData first = recordOf(source, bytes, size);
  const WaveResult result = first.convert(target);
  if (result != WR_OKAY) {
    if (result != WR_OUT_OF_MEMORY && result != WR_ACM_OPEN_ERROR &&
        result != WR_ACM_PREPARATION_ERROR && result != WR_ACM_CONVERT_ERROR)
      fail();
    if (!(first.format == source) || first.dataSize != size ||
        (size > 0 && std::memcmp(first.data.get(), bytes, size) != 0))
      fail();
    return 0;
  }

  // Success: exactly floor(frames * targetRate / sourceRate) whole frames.
  const std::uint64_t sourceFrames = size / blockAlignment(source);
  const std::uint64_t targetFrames = sourceFrames * target.samplingRate / source.samplingRate;
  if (!(first.format == target) || first.dataSize != targetFrames * blockAlignment(target)) fail();
  if (first.dataSize > outputCapacity(static_cast<std::uint32_t>(size), source, target)) fail();

  WaveData second = recordOf(source, bytes, size);
  if (second.convert(target) != WR_OKAY || second.dataSize != first.dataSize ||
      std::memcmp(first.data.get(), second.data.get(), first.dataSize) != 0)
    fail();
  return 0;
}
