// libFuzzer target for the sample converter. The input's first bytes choose
// a source and a target format and how many frames to convert, the rest
// are the samples. Depths and channel counts are drawn raw (any 16-bit
// value, mostly refusals) or from the supported values. Rates come from a
// short table that spans 1 Hz to 2^32 - 1 Hz (common rates, a prime, rates
// in the billions), and the target rate either from the same table or as
// the source rate times a ratio from a short list (up to 256 either way,
// one step beyond for the refusals). So the rate pairs, and with them the
// filter designs, are a few dozen per precision and mostly stay in the
// converter's design cache: an input costs its conversions, not a design.
// (With rates drawn at random every input asked for new designs: 19
// inputs a second.)
//
// The frames are bounded for the same reason: the fuzz bytes repeated up
// to a block of 2048 samples, fewer as the ratio costs more per frame, or
// at the same rate (where a sample costs little) just more than one piece
// of a conversion in pieces (2^16 output frames), so that the piece oracle
// below meets a cut between pieces.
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
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "convert/pcm_conversion.h"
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

// 0 is refused; the rest reach the smallest and largest rates a WAV file
// can state, and ratios of large co-prime factors between them (1000003
// is prime, 2^31 and 2^32 - 1 share no factor).
constexpr std::uint32_t kRates[] = {0, 1, 8000, 44100, 48000, 1000003, 2147483648, 4294967295};
// Up and down factors of a target rate drawn as a ratio of the source's.
// 1 and 2 twice: the common cases more often than the rest.
constexpr std::uint64_t kFactors[] = {1, 1, 2, 2, 3, 160, 256, 257};

// Mode bits: raw bits, raw channels.
SoundFormat takeFormat(const std::uint8_t*& bytes, std::size_t& size, std::uint32_t mode) {
  SoundFormat format;
  format.samplingRate = kRates[take(bytes, size, 1) % std::size(kRates)];
  format.bits = (mode & 1) != 0 ? take(bytes, size, 2) : kDepths[take(bytes, size, 1) % 4];
  format.channels = (mode & 2) != 0 ? take(bytes, size, 2) : 1 + take(bytes, size, 1) % 8;
  return format;
}

// The target rate: from the table (as takeFormat drew it) or the source
// rate times up / down.
void takeTargetRate(const std::uint8_t*& bytes, std::size_t& size, const SoundFormat& source,
                    SoundFormat& target) {
  const std::uint32_t choice = take(bytes, size, 1);
  if (choice % 4 == 0) return;
  const std::uint64_t up = kFactors[(choice >> 2) % std::size(kFactors)];
  const std::uint64_t down = kFactors[(choice >> 5) % std::size(kFactors)];
  const std::uint64_t rate = std::uint64_t{source.samplingRate} * up / down;
  target.samplingRate = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rate, 1, 0xFFFFFFFFu));
}

// Bounds that keep one input to about a millisecond: samples in and out,
// all channels together, per conversion (each input runs it three times).
constexpr std::uint64_t kMostInputSamples = 1 << 11;
constexpr std::uint64_t kMostOutputSamples = 1 << 11;
// The conversions in pieces go further: just over one piece of 2^16
// output frames, at the same rate only.
constexpr std::uint64_t kMostPiecesSamples = 1 << 17;
constexpr std::uint64_t kBlockFrames = 2048;

// Source frames to convert: the fuzz bytes' own, plus extraBlocks blocks,
// within the bounds; or with `pieces`, at the same rate (where a sample
// costs little), just more than one piece.
std::uint64_t framesToConvert(const SoundFormat& source, const SoundFormat& target,
                              std::uint64_t ownFrames, std::uint64_t extraBlocks, bool pieces) {
  PcmConversionHandle stream;
  if (pieces && source.samplingRate == target.samplingRate &&
      (stream = openConversion(source, target))) {
    // One piece and a part of the next, the part set by extraBlocks.
    const std::uint64_t frames = conversionPieceFrames(*stream) + 1 + extraBlocks * 700;
    if (frames * std::max(source.channels, target.channels) <= kMostPiecesSamples) return frames;
  }
  std::uint64_t frames = ownFrames + extraBlocks * kBlockFrames;
  // A decimation by R filters each input sample with about R times the
  // taps: its input is cut by the square root of R, which still leaves a
  // few output frames at R = 256. A ratio of large co-prime factors
  // interpolates between the rows of its table, at four times the taps.
  const std::uint64_t divisor = std::gcd(source.samplingRate, target.samplingRate);
  const bool interpolated =
      source.samplingRate / divisor > (1 << 16) || target.samplingRate / divisor > (1 << 16);
  const double ratio = static_cast<double>(source.samplingRate) / target.samplingRate;
  const double cut = std::max(1.0, std::sqrt(ratio)) * (interpolated ? 4 : 1);
  frames = std::min(frames, static_cast<std::uint64_t>(kMostInputSamples / cut) / source.channels);
  const std::uint64_t outputFrames =
      static_cast<std::uint64_t>(kMostOutputSamples / (interpolated ? 4 : 1)) / target.channels;
  // Source frames whose output stays within the bound.
  frames = std::min(frames, outputFrames * source.samplingRate / target.samplingRate);
  return std::max<std::uint64_t>(frames, ownFrames == 0 ? 0 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::uint32_t mode = take(bytes, size, 1);
  const SoundFormat source = takeFormat(bytes, size, mode);
  SoundFormat target = takeFormat(bytes, size, mode >> 3);
  takeTargetRate(bytes, size, source, target);
  const std::uint32_t length = take(bytes, size, 1);
  if (size > 1 << 14) return 0;

  // The samples, repeated to the frames chosen (a refused format gets the
  // fuzz bytes as they are).
  std::vector<std::uint8_t> samples(bytes, bytes + size);
  const std::uint64_t frameBytes = blockAlignment(source);
  if (conversionSupported(source, target) && size > 0) {
    const std::uint64_t frames =
        framesToConvert(source, target, size / frameBytes, length % 4, length >= 0xF0);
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

  // The same conversion again through the converter's own stages, then in
  // pieces on the same stream, last piece first.
  if (first.dataSize == 0) return 0;
  PcmBuffers buffers;
  std::vector<std::uint8_t> again(first.dataSize);
  buffers.source = samples.data();
  buffers.sourceBytes = samples.size();
  buffers.destination = again.data();
  buffers.destinationCapacity = again.size();
  const PcmConversionHandle opened = openConversion(source, target);
  const PcmWorkHandle work = opened ? openPieceWork(*opened) : nullptr;
  if (!work || !prepareConversion(*opened, buffers))
    return 0;  // memory ran out: nothing to compare
  const PcmConversion& stream = *opened;
  if (!runConversion(stream, *work, buffers) || buffers.destinationUsed != first.dataSize ||
      std::memcmp(first.data.get(), again.data(), first.dataSize) != 0)
    fail();
  std::vector<std::uint8_t> pieced(first.dataSize);
  buffers.destination = pieced.data();
  seedDitherFromSource(stream, buffers);
  for (std::uint64_t piece = conversionPieceCount(stream, buffers); piece-- > 0;)
    if (!convertPiece(stream, *work, buffers, piece)) fail();
  if (std::memcmp(first.data.get(), pieced.data(), first.dataSize) != 0) fail();
  return 0;
}
