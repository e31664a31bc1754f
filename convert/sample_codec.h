// Sample decode and encode between the WAV byte layout (interleaved; 8-bit
// unsigned with a 128 offset, wider signed little-endian) and planar working
// buffers. Two families:
//  - exact: integer planes holding each sample's value, written back shifted
//    left for a wider target, so widening and copying lose nothing; one
//    channel per call;
//  - computed: float or double planes scaled to [-1, 1), read and written
//    for all channels of a block at once; the encoder rounds, saturates and,
//    for targets under 24 bits, adds TPDF dither (tpdf_dither.h) in the same
//    pass, interleaving as it stores.
// The per-file choice of depth and precision is made once through the
// select functions.
#pragma once

#include <cstdint>

#include "convert/tpdf_dither.h"

// Reads `frames` samples of one channel: src points at that channel's first
// sample, stride is the frame size in bytes.
template <typename T>
using DecodeChannel = void (*)(const std::uint8_t* src, std::int64_t stride, std::int64_t frames,
                               T* out);
// The exact encoder writes `frames` samples of one channel at dst with the
// frame stride, each value shifted left by `shift` bits (0..24).
using EncodeExactChannel = void (*)(const std::int32_t* in, std::int64_t frames, std::uint8_t* dst,
                                    std::int64_t stride, int shift);

// Reads `frames` interleaved frames of `channels` channels (1..8) from src
// into one plane per channel.
template <typename T>
using DecodeFrames = void (*)(const std::uint8_t* src, int channels, std::int64_t frames,
                              T* const* planes);
// Writes `frames` interleaved frames of `channels` channels (1..8) to dst,
// channel c from planes[c]. firstSample is the index of the first sample
// written among the file's interleaved output samples (frame * channels +
// channel), which fixes each sample's dither. Channels whose bit is set in
// `undithered` are rounded without dither (silent channels stay digital
// zero). ditherSeed picks the file's dither sequence (tpdf_dither.h).
// Encoders that do not dither ignore all three.
template <typename T>
using EncodeFrames = void (*)(const T* const* planes, int channels, std::int64_t frames,
                              std::uint32_t firstSample, std::uint32_t undithered,
                              std::uint64_t ditherSeed, std::uint8_t* dst);

// bits is 8, 16, 24 or 32; anything else gives nullptr.
[[nodiscard]] DecodeChannel<std::int32_t> selectExactDecoder(std::uint32_t bits);
[[nodiscard]] EncodeExactChannel selectExactEncoder(std::uint32_t bits);
template <typename T>
[[nodiscard]] DecodeFrames<T> selectDecoder(std::uint32_t bits);
// dither: the TPDF dither added before rounding (tpdf_dither.h:
// ditherShapeFor; none for targets of 24 bits and more). A float encoder
// exists only for targets of 8 and 16 bits.
template <typename T>
[[nodiscard]] EncodeFrames<T> selectEncoder(std::uint32_t bits, DitherShape dither);
