// The PCM format triple the converter speaks: a sampling rate, a sample
// width and a channel count. The fields hold whatever 32-bit pattern they
// were given; openConversion decides which pairs it supports.
#pragma once

#include <cstdint>

struct PcmFormat {
  std::uint32_t samplingRate = 0;  // frames per second
  std::uint32_t bits = 0;          // bits per sample
  std::uint32_t channels = 0;      // samples per frame

  friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};
