// The pre- and post-steps the peer libraries need around their rate change:
// unpacking WAV-layout bytes (8-bit unsigned, 16/24/32-bit signed little
// endian, interleaved) into the sample types the libraries take, and packing
// their output back into the target's layout, with the channel count
// changed on the way out. The peers resample at the source's channel count
// and the channel step happens here, which is the cheaper order for the
// mono-to-stereo cases.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/sound_format.h"

[[nodiscard]] std::size_t bytesPerFrame(const SoundFormat& format);

// Samples scaled to [-1, 1).
void unpackToFloat(const std::uint8_t* bytes, std::size_t frames, const SoundFormat& format,
                   float* samples);
void unpackToDouble(const std::uint8_t* bytes, std::size_t frames, const SoundFormat& format,
                    double* samples);
// 8- and 16-bit sources only, left-justified into 16 bits.
void unpackToInt16(const std::uint8_t* bytes, std::size_t frames, const SoundFormat& format,
                   std::int16_t* samples);
// Any source, left-justified into 32 bits.
void unpackToInt32(const std::uint8_t* bytes, std::size_t frames, const SoundFormat& format,
                   std::int32_t* samples);

// Packs frames of channels samples into target's layout: rounds to the
// nearest step, clips, and duplicates (1 -> 2) or averages (2 -> 1) channels.
void packFromFloat(const float* samples, std::size_t frames, std::uint32_t channels,
                   const SoundFormat& target, std::uint8_t* bytes);
void packFromDouble(const double* samples, std::size_t frames, std::uint32_t channels,
                    const SoundFormat& target, std::uint8_t* bytes);
void packFromInt16(const std::int16_t* samples, std::size_t frames, std::uint32_t channels,
                   const SoundFormat& target, std::uint8_t* bytes);
void packFromInt32(const std::int32_t* samples, std::size_t frames, std::uint32_t channels,
                   const SoundFormat& target, std::uint8_t* bytes);
