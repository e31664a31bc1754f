// How many bytes the output buffer of a conversion gets: the source's
// duration at the target's byte rate, with a tenth more as headroom.
#pragma once

#include <cstdint>

#include "sound/sound_format.h"

// Average bytes per second as a WAV header states it: rate times the
// 16-bit block alignment, wrapping in 32 bits.
[[nodiscard]] std::uint32_t averageBytesPerSecond(const SoundFormat& format);
// Block alignment as a WAV header states it: (bits & 0xFFFF) / 8 * channels,
// wrapping in 16 bits.
[[nodiscard]] std::uint16_t blockAlignment(const SoundFormat& format);

// dataSize / sourceRate * targetRate * 1.1 in double precision, in that
// order, each rate in bytes per second taken whole (rate times block
// alignment in 64 bits: at 200 MHz a stereo 24-bit rate no longer fits the
// header's 32-bit field), truncated; 0 when not finite. A capacity is never
// wrapped: one beyond what a WAV file can hold stays that large, and the
// caller refuses it.
[[nodiscard]] std::uint64_t outputCapacity(std::uint32_t dataSize, const SoundFormat& source,
                                           const SoundFormat& target);

// The most bytes of samples a conversion of dataSize bytes can write: its
// capacity, but never more than a canonical WAV file's data can hold (a
// larger conversion is refused before anything is written).
[[nodiscard]] std::uint64_t mostOutputBytes(std::uint32_t dataSize, const SoundFormat& source,
                                            const SoundFormat& target);
