/*
 * Copies one channel at a time between interleaved sample bytes and a plane of 32-bit integers,
 * without rounding. Each selector turns a bit depth into a pointer to a loop whose sample width is
 * a template argument, so the depth is tested once and not per sample.
 */
#include "convert/sample_codec.h"

// The exact path reads and writes samples as the portable kernel copy does
// (its own copy of those few inline functions).
#define KERNEL_NAMESPACE portable_kernels
#include "convert/kernels/sample_codec_body.h"
#undef KERNEL_NAMESPACE

namespace {

using portable_kernels::readSample;
using portable_kernels::writeSample;

// Stepping by stride passes over the other channels: in 16-bit stereo stride is 4, so frame 3 is
// read at src + 12.
template <int Bytes>
void decodeExact(const std::uint8_t* src, std::int64_t stride, std::int64_t frames,
                 std::int32_t* out) {
  for (std::int64_t i = 0; i < frames; ++i) out[i] = readSample<Bytes>(src + i * stride);
}

template <int Bytes>
void encodeExact(const std::int32_t* in, std::int64_t frames, std::uint8_t* dst,
                 std::int64_t stride, int shift) {
  // The shift runs on the unsigned pattern, which keeps negative values right: -2 shifted by 8
  // gives -512.
  for (std::int64_t i = 0; i < frames; ++i)
    writeSample<Bytes>(dst + i * stride,
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(in[i]) << shift));
}

}  // namespace

DecodeChannel<std::int32_t> selectExactDecoder(std::uint32_t bits) {
  switch (bits) {
    case 8:
      return &decodeExact<1>;
    case 16:
      return &decodeExact<2>;
    case 24:
      return &decodeExact<3>;
    case 32:
      return &decodeExact<4>;
    default:
      return nullptr;
  }
}

EncodeExactChannel selectExactEncoder(std::uint32_t bits) {
  switch (bits) {
    case 8:
      return &encodeExact<1>;
    case 16:
      return &encodeExact<2>;
    case 24:
      return &encodeExact<3>;
    case 32:
      return &encodeExact<4>;
    default:
      return nullptr;
  }
}
