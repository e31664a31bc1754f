// The set-up the converter's tests share: a conversion between two formats
// from a source in memory into a destination sized for its whole output,
// opened with a working state of its own, its buffers fetching from the
// source.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/pcm_conversion.h"
#include "tests/oracle/wave_oracle.h"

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
    buffers.sourceBytes = bytes.size();
    buffers.fetch = fetchFromMemory;
    buffers.fetchContext = const_cast<std::uint8_t*>(bytes.data());
    buffers.destination = out.data();
    ready = true;
  }
  // The buffers point into out and into the caller's source.
  MemoryConversion(const MemoryConversion&) = delete;
  MemoryConversion& operator=(const MemoryConversion&) = delete;

  // The whole source in one pass (convertInOnePass) into out.
  [[nodiscard]] bool convertWhole() { return convertInOnePass(*conversion, *work, buffers); }

  PcmConversionHandle conversion;
  PcmWorkHandle work;
  std::vector<std::uint8_t> out;
  PcmBuffers buffers;
  bool ready = false;  // opened, with its work
};
