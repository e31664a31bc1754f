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
// The per-file choice of depth and precision is made once: through the
// select functions here for the exact family, through the kernel dispatch
// (kernels/kernel_dispatch.h) for the computed one, whose loops are built
// into each kernel copy.
#pragma once

#include <cstdint>

#include "convert/kernels/kernel_signatures.h"

// Reads `frames` samples of one channel: src points at that channel's first
// sample, stride is the frame size in bytes.
template <typename T>
using DecodeChannel = void (*)(const std::uint8_t* src, std::int64_t stride, std::int64_t frames,
                               T* out);
// The exact encoder writes `frames` samples of one channel at dst with the
// frame stride, each value shifted left by `shift` bits (0..24).
using EncodeExactChannel = void (*)(const std::int32_t* in, std::int64_t frames, std::uint8_t* dst,
                                    std::int64_t stride, int shift);

// The computed family's DecodeFrames and EncodeFrames are declared with
// the other kernels' signatures (kernels/kernel_signatures.h).

// bits is 8, 16, 24 or 32; anything else gives nullptr.
[[nodiscard]] DecodeChannel<std::int32_t> selectExactDecoder(std::uint32_t bits);
[[nodiscard]] EncodeExactChannel selectExactEncoder(std::uint32_t bits);
