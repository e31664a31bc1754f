// The format triple shared by the whole program: the target format of a run,
// the current format of a sound record, and what a progress line describes.
// The fields hold whatever 32-bit pattern they were given; nothing here
// checks ranges, because the command line stores its numbers as read.
#pragma once

#include <cstdint>

struct SoundFormat {
  std::uint32_t samplingRate = 0;  // frames per second
  std::uint32_t bits = 0;          // bits per sample
  std::uint32_t channels = 0;      // samples per frame

  friend bool operator==(const SoundFormat&, const SoundFormat&) = default;
};
