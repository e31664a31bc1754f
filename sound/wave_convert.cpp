// WaveData::convert: sizes the output, drives the converter's stages in
// their fixed order and installs the result only when every stage passed.
#include <new>

#include "convert/pcm_stream.h"
#include "sound/output_capacity.h"
#include "sound/wave_data.h"

WaveResult WaveData::convert(const SoundFormat& target) {
  const std::uint32_t capacity = outputCapacity(dataSize, format, target);
  std::unique_ptr<std::uint8_t[]> output(new (std::nothrow)
                                             std::uint8_t[capacity == 0 ? 1 : capacity]);
  if (!output) return WR_OUT_OF_MEMORY;

  PcmStream stream;
  PcmBuffers buffers;
  buffers.source = data.get();
  buffers.sourceBytes = dataSize;
  buffers.destination = output.get();
  buffers.destinationCapacity = capacity;

  WaveResult result = WR_OKAY;
  if (!openConversion(stream, format, target)) {
    result = WR_ACM_OPEN_ERROR;
  } else {
    if (!prepareConversion(stream, buffers)) {
      result = WR_ACM_PREPARATION_ERROR;
    } else {
      // A WAV file states its data size in 32 bits, minus the 36 header
      // bytes the RIFF size adds.
      constexpr std::uint64_t kLargestData = 0xFFFFFFFFull - 36;
      if (!runConversion(stream, buffers) || buffers.destinationUsed > kLargestData) {
        result = WR_ACM_CONVERT_ERROR;
      }
      unprepareConversion(stream, buffers);
    }
    closeConversion(stream);
  }
  if (result != WR_OKAY) return result;

  const auto produced = static_cast<std::uint32_t>(buffers.destinationUsed);
  reset();
  format = target;
  dataSize = produced;
  data = std::move(output);
  return WR_OKAY;
}
