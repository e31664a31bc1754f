// The sample codec of the AVX-512 kernel copy (kernel_copies.h): the codec's
// bodies (sample_codec_body.h) built in a unit of their own for 64-byte
// vectors, which the AVX-512 set takes in place of the AVX2 copy's where
// the processor has what the unit is built for. The codec works sample by
// sample, with no sum across lanes, so the width changes no value: the
// bytes are the portable copy's.
#pragma once

#include <cstdint>

#include "convert/kernels/kernel_signatures.h"
#include "convert/tpdf_dither.h"

// Present only in builds that define PELMORA_AVX512_KERNELS. True when the
// processor runs this unit: AVX-512 F, VL, BW, DQ and VBMI.
[[nodiscard]] bool avx512CodecRuns();
template <typename T>
[[nodiscard]] DecodeFrames<T> avx512DecoderFor(std::uint32_t bits);
template <typename T>
[[nodiscard]] EncodeFrames<T> avx512EncoderFor(std::uint32_t bits, DitherShape dither);
// The source fingerprint's stripes of two blocks in one 64-byte register,
// four lanes each (kernel_signatures.h: StripePairs). The chain of one
// lane, an add, a rotation and a multiply a stripe, bounds a single block;
// two blocks side by side take the same time.
void avx512StripePairs(std::uint64_t* firstLanes, const std::uint8_t* first,
                       std::uint64_t* secondLanes, const std::uint8_t* second,
                       std::uint64_t stripes);
