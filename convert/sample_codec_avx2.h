// The computed decoders and encoders built for processors with AVX2 (Linux
// x86-64 builds only; the portable copy serves everywhere else). They give
// the same bytes as the portable copy.
#pragma once

#include "convert/sample_codec.h"

template <typename T>
[[nodiscard]] DecodeFrames<T> avx2Decoder(std::uint32_t bits);
template <typename T>
[[nodiscard]] EncodeFrames<T> avx2Encoder(std::uint32_t bits, bool dither);
