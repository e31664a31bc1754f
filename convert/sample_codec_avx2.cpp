/*
 * Builds the shared codec templates in a namespace of their own, so their names stay apart from
 * another copy's, and hands out their functions by bit depth.
 */
#include "convert/sample_codec_avx2.h"

#define CODEC_NAMESPACE avx2_codec
#include "convert/sample_codec_impl.h"
#undef CODEC_NAMESPACE

template <typename T>
DecodeFrames<T> avx2Decoder(std::uint32_t bits) {
  return avx2_codec::decoderFor<T>(bits);
}

template <typename T>
EncodeFrames<T> avx2Encoder(std::uint32_t bits, bool dither) {
  return avx2_codec::encoderFor<T>(bits, dither);
}

// The header only declares these templates, so callers link against the instantiations listed
// here.
template DecodeFrames<float> avx2Decoder<float>(std::uint32_t);
template DecodeFrames<double> avx2Decoder<double>(std::uint32_t);
template EncodeFrames<float> avx2Encoder<float>(std::uint32_t, bool);
template EncodeFrames<double> avx2Encoder<double>(std::uint32_t, bool);
