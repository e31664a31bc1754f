// The set-up the converter's tests share: a conversion between two formats
// from a source in memory into a destination sized for its whole output,
// opened and prepared, and closed when it goes out of scope.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/pcm_conversion.h"

struct MemoryConversion {
  // fill is the destination's first content, so that a test can tell
  // bytes written from bytes left alone.
  MemoryConversion(const PcmFormat& source, const PcmFormat& target,
                   const std::vector<std::uint8_t>& bytes, std::uint8_t fill = 0) {
    if (!openConversion(stream, source, target)) return;
    out.assign(conversionOutputBytes(stream, bytes.size()), fill);
    buffers.source = bytes.data();
    buffers.sourceBytes = bytes.size();
    buffers.destination = out.data();
    buffers.destinationCapacity = out.size();
    ready = prepareConversion(stream, buffers);
  }
  ~MemoryConversion() {
    unprepareConversion(stream, buffers);
    closeConversion(stream);
  }
  // The buffers point into out and into the caller's source.
  MemoryConversion(const MemoryConversion&) = delete;
  MemoryConversion& operator=(const MemoryConversion&) = delete;

  PcmConversion stream;
  std::vector<std::uint8_t> out;
  PcmBuffers buffers;
  bool ready = false;  // opened and prepared
};
