// Our own PCM sample converter, driven in five stages for one whole-buffer
// conversion: open (is this pair of formats supported? choose the kernel),
// prepare (accept the buffers), convert (do the work, report the bytes
// produced), unprepare and close (release what the earlier stages took).
// Each stage that can fail returns false; the sound record maps the three
// failures to its own result codes.
#pragma once

#include <cstdint>

#include "sound/sound_format.h"

// The buffers of one conversion. The source is read only; the destination
// is owned by the caller and receives destinationUsed bytes from its start.
struct PcmBuffers {
  const std::uint8_t* source = nullptr;
  std::uint64_t sourceBytes = 0;
  std::uint8_t* destination = nullptr;
  std::uint64_t destinationCapacity = 0;
  std::uint64_t destinationUsed = 0;
  bool prepared = false;
};

// The state of one open conversion: the two formats and what open chose.
struct PcmStream {
  SoundFormat source{};
  SoundFormat target{};
  bool open = false;
};

// True when the converter can turn source into target; fills stream.
[[nodiscard]] bool openConversion(PcmStream& stream, const SoundFormat& source,
                                  const SoundFormat& target);
// True when the buffers are usable for this stream.
[[nodiscard]] bool prepareConversion(PcmStream& stream, PcmBuffers& buffers);
// Converts the whole source; true with buffers.destinationUsed set on success.
[[nodiscard]] bool runConversion(PcmStream& stream, PcmBuffers& buffers);
void unprepareConversion(PcmStream& stream, PcmBuffers& buffers);
void closeConversion(PcmStream& stream);
