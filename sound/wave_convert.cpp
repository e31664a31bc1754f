// WaveData::convert: decides whether the converter takes the pair, opens it,
// sizes and allocates the output, drives the remaining stages in their
// fixed order and installs the result only when every stage passed.
#include <new>

#include "convert/pcm_stream.h"
#include "sound/output_capacity.h"
#include "sound/wave_data.h"

WaveResult WaveData::convert(const SoundFormat& target) {
  // Support is decided before anything is allocated: a pair that is refused
  // costs no memory, however large an output it would have asked for.
  if (!conversionSupported(format, target)) return WR_ACM_OPEN_ERROR;
  PcmStream stream;
  if (!openConversion(stream, format, target)) return WR_OUT_OF_MEMORY;

  // An output beyond a WAV file's 32-bit sizes is refused by the convert
  // stage before it does any work, so no buffer is set aside for it.
  std::uint64_t capacity = outputCapacity(dataSize, format, target);
  if (conversionOutputBytes(stream, dataSize) > kLargestPcmData) capacity = 0;
  std::unique_ptr<std::uint8_t[]> output(
      new (std::nothrow) std::uint8_t[capacity == 0 ? 1 : static_cast<std::size_t>(capacity)]);
  if (!output) {
    closeConversion(stream);
    return WR_OUT_OF_MEMORY;
  }

  PcmBuffers buffers;
  buffers.source = data.get();
  buffers.sourceBytes = dataSize;
  buffers.destination = output.get();
  buffers.destinationCapacity = capacity;

  WaveResult result = WR_OKAY;
  if (!prepareConversion(stream, buffers)) {
    result = WR_ACM_PREPARATION_ERROR;
  } else {
    if (!runConversion(stream, buffers) || buffers.destinationUsed > kLargestPcmData)
      result = WR_ACM_CONVERT_ERROR;
    unprepareConversion(stream, buffers);
  }
  closeConversion(stream);
  if (result != WR_OKAY) return result;

  const auto produced = static_cast<std::uint32_t>(buffers.destinationUsed);
  reset();
  format = target;
  dataSize = produced;
  data = std::move(output);
  return WR_OKAY;
}
