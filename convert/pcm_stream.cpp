/*
 * Copies a buffer unchanged between two equal formats; the open and prepared flags make prepare
 * and run refuse until the stage before them has succeeded.
 */
#include "convert/pcm_stream.h"

#include <cstring>

// For now the converter knows one pair: a format to itself, as an exact copy.
bool openConversion(PcmStream& stream, const SoundFormat& source, const SoundFormat& target) {
  if (!(source == target)) return false;
  stream.source = source;
  stream.target = target;
  stream.open = true;
  return true;
}

bool prepareConversion(PcmStream& stream, PcmBuffers& buffers) {
  if (!stream.open) return false;
  if (buffers.sourceBytes > 0 && buffers.source == nullptr) return false;
  if (buffers.destinationCapacity > 0 && buffers.destination == nullptr) return false;
  buffers.prepared = true;
  return true;
}

bool runConversion(PcmStream& stream, PcmBuffers& buffers) {
  if (!stream.open || !buffers.prepared) return false;
  // Checked before any write: 10 source bytes against a capacity of 8 copy nothing and leave
  // destinationUsed unchanged.
  if (buffers.sourceBytes > buffers.destinationCapacity) return false;
  // prepareConversion accepts null pointers with zero sizes, and memcpy must not receive null even
  // for zero bytes.
  if (buffers.sourceBytes > 0)
    std::memcpy(buffers.destination, buffers.source, buffers.sourceBytes);
  buffers.destinationUsed = buffers.sourceBytes;
  return true;
}

void unprepareConversion(PcmStream&, PcmBuffers& buffers) {
  buffers.prepared = false;
}

void closeConversion(PcmStream& stream) {
  stream = PcmStream{};
}
