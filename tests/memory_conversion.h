// The set-up the converter's tests share: a conversion between two formats
// from a source in memory into a destination sized for its whole output,
// opened and prepared with a working state of its own, and released when
// it goes out of scope.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/pcm_conversion.h"

struct MemoryConversion {
  // fill is the destination's first content, so that a test can tell
  // bytes written from bytes left alone.
  MemoryConversion(const PcmFormat& source, const PcmFormat& target,
                   const std::vector<std::uint8_t>& bytes, std::uint8_t fill = 0) {
    conversion = openConversion(source, target);
    if (!conversion) return;
    work = openPieceWork(*conversion);
    if (!work) return;
    out.assign(conversionOutputBytes(*conversion, bytes.size()), fill);
    buffers.source = bytes.data();
    buffers.sourceBytes = bytes.size();
    buffers.destination = out.data();
    buffers.destinationCapacity = out.size();
    ready = prepareConversion(*conversion, buffers);
  }
  ~MemoryConversion() {
    if (conversion) unprepareConversion(*conversion, buffers);
  }
  // The buffers point into out and into the caller's source.
  MemoryConversion(const MemoryConversion&) = delete;
  MemoryConversion& operator=(const MemoryConversion&) = delete;

  // The whole conversion in one pass.
  [[nodiscard]] bool run() { return runConversion(*conversion, *work, buffers); }

  PcmConversionHandle conversion;
  PcmWorkHandle work;
  std::vector<std::uint8_t> out;
  PcmBuffers buffers;
  bool ready = false;  // opened and prepared
};
