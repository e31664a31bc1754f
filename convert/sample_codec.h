// Sample decode and encode between the WAV byte layout (interleaved; 8-bit
// unsigned with a 128 offset, wider signed little-endian) and planar working
// buffers. Two families:
//  - exact: integer planes holding each sample's value, written back shifted
//    left for a wider target, so widening and copying lose nothing;
//  - computed: float or double planes scaled to [-1, 1), written back with
//    rounding, saturation and, for targets under 24 bits, TPDF dither.
// Each function handles one channel of a block; the per-file choice of depth
// and precision is made once through the select functions.
#pragma once

#include <cstdint>

#include "convert/tpdf_dither.h"

// Reads `frames` samples of one channel: src points at that channel's first
// sample, stride is the frame size in bytes.
template <typename T>
using DecodeChannel = void (*)(const std::uint8_t* src, std::int64_t stride, std::int64_t frames,
                               T* out);
// Writes `frames` samples of one channel at dst with the frame stride.
// Computed encoders use dither (or ignore it when they do not dither).
template <typename T>
using EncodeChannel = void (*)(const T* in, std::int64_t frames, std::uint8_t* dst,
                               std::int64_t stride, TpdfDither& dither);
// The exact encoder also shifts each value left by `shift` bits (0..24).
using EncodeExactChannel = void (*)(const std::int32_t* in, std::int64_t frames, std::uint8_t* dst,
                                    std::int64_t stride, int shift);

// bits is 8, 16, 24 or 32; anything else gives nullptr.
[[nodiscard]] DecodeChannel<std::int32_t> selectExactDecoder(std::uint32_t bits);
[[nodiscard]] EncodeExactChannel selectExactEncoder(std::uint32_t bits);
template <typename T>
[[nodiscard]] DecodeChannel<T> selectDecoder(std::uint32_t bits);
// dither: add TPDF dither before rounding (asked for targets under 24 bits,
// except for silent channels, which stay digital zero).
template <typename T>
[[nodiscard]] EncodeChannel<T> selectEncoder(std::uint32_t bits, bool dither);
