#include "convert/sample_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

namespace detail {

// WAV samples are little-endian; so is every processor this is built for
// today, and the byte swap below is there for any other.
inline std::uint32_t littleEndian(std::uint32_t u) {
  if constexpr (std::endian::native == std::endian::little) return u;
  return ((u & 0xFFu) << 24) | ((u & 0xFF00u) << 8) | ((u >> 8) & 0xFF00u) | (u >> 24);
}

}  // namespace detail

template <int Bytes>
inline std::int32_t readSample(const std::uint8_t* p) {
  if constexpr (Bytes == 1) {
    return static_cast<std::int32_t>(p[0]) - 128;
  } else if constexpr (Bytes == 2) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
  } else if constexpr (Bytes == 3) {
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) |
                            (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16);
    return static_cast<std::int32_t>(u << 8) >> 8;
  } else {
    const std::uint32_t u =
        static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
  }
}

template <int Bytes>
inline void writeSample(std::uint8_t* p, std::int32_t v) {
  if constexpr (Bytes == 1) {
    p[0] = static_cast<std::uint8_t>(v + 128);
  } else {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < Bytes; ++b) p[b] = static_cast<std::uint8_t>(u >> (8 * b));
  }
}

template <int Bytes>
void decodeExact(const std::uint8_t* src, std::int64_t stride, std::int64_t frames,
                 std::int32_t* out) {
  for (std::int64_t i = 0; i < frames; ++i) out[i] = readSample<Bytes>(src + i * stride);
}

template <int Bytes>
void encodeExact(const std::int32_t* in, std::int64_t frames, std::uint8_t* dst,
                 std::int64_t stride, int shift) {
  for (std::int64_t i = 0; i < frames; ++i)
    writeSample<Bytes>(dst + i * stride,
                       static_cast<std::int32_t>(static_cast<std::uint32_t>(in[i]) << shift));
}

template <typename T, int Bytes>
void decodeScaled(const std::uint8_t* src, std::int64_t stride, std::int64_t frames, T* out) {
  constexpr T kScale = T(1) / static_cast<T>(1ll << (8 * Bytes - 1));
  std::int64_t i = 0;
  if constexpr (Bytes == 3) {
    // One 4-byte load per sample (its top byte belongs to what follows and
    // is shifted out), up to the last frame, after which the buffer may end.
    constexpr T kWideScale = kScale / T(256);
    for (; i + 1 < frames; ++i) {
      std::uint32_t u;
      std::memcpy(&u, src + i * stride, 4);
      u = detail::littleEndian(u);
      out[i] = static_cast<T>(static_cast<std::int32_t>(u << 8)) * kWideScale;
    }
  }
  for (; i < frames; ++i) out[i] = static_cast<T>(readSample<Bytes>(src + i * stride)) * kScale;
}

// Adding 1.5 * 2^(mantissa bits) rounds to the nearest integer (ties to
// even) for every value below 2^(mantissa bits - 1), and leaves that integer
// in the low bits of the sum's pattern: subtracting the bias's pattern gives
// it without a conversion instruction. Float holds 8- and 16-bit targets,
// double the 24- and 32-bit ones; the values reaching the encoder (decoded
// integers, filtered) stay far below those bounds.
template <typename T>
struct Rounding;
template <>
struct Rounding<float> {
  using Bits = std::int32_t;
  static constexpr float kBias = 12582912.0f;
};
template <>
struct Rounding<double> {
  using Bits = std::int64_t;
  static constexpr double kBias = 6755399441055744.0;
};

// Computes the integer values of a stretch first (a loop the compiler
// vectorises: the clamp to the target's range is done on the integers,
// which is the same as clamping before rounding since both bounds are
// integers), then stores them with the frame stride.
template <typename T, int Bytes, bool Dither>
void encodeScaled(const T* in, std::int64_t frames, std::uint8_t* dst, std::int64_t stride,
                  TpdfDither& dither) {
  using Bits = typename Rounding<T>::Bits;
  constexpr T kScale = static_cast<T>(1ll << (8 * Bytes - 1));
  constexpr Bits kLow = static_cast<Bits>(-(1ll << (8 * Bytes - 1)));
  constexpr Bits kHigh = static_cast<Bits>((1ll << (8 * Bytes - 1)) - 1);
  constexpr T kBias = Rounding<T>::kBias;
  const Bits biasBits = std::bit_cast<Bits>(kBias);
  constexpr std::int64_t kStretch = 1024;
  T noise[kStretch];
  std::int32_t values[kStretch];
  for (std::int64_t done = 0; done < frames; done += kStretch) {
    const std::int64_t n = frames - done < kStretch ? frames - done : kStretch;
    if constexpr (Dither) dither.fill(noise, n);
    const T* __restrict x = in + done;
#pragma omp simd
    for (std::int64_t i = 0; i < n; ++i) {
      T v = x[i] * kScale;
      if constexpr (Dither) v += noise[i];
      Bits q = std::bit_cast<Bits>(v + kBias) - biasBits;
      q = q < kLow ? kLow : q;
      q = q > kHigh ? kHigh : q;
      values[i] = static_cast<std::int32_t>(q);
    }
    std::uint8_t* out = dst + done * stride;
    for (std::int64_t i = 0; i < n; ++i) writeSample<Bytes>(out + i * stride, values[i]);
  }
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

template <typename T>
DecodeChannel<T> selectDecoder(std::uint32_t bits) {
  switch (bits) {
    case 8:
      return &decodeScaled<T, 1>;
    case 16:
      return &decodeScaled<T, 2>;
    case 24:
      return &decodeScaled<T, 3>;
    case 32:
      return &decodeScaled<T, 4>;
    default:
      return nullptr;
  }
}

template <typename T>
EncodeChannel<T> selectEncoder(std::uint32_t bits, bool dither) {
  // A float cannot round values of 24 bits and more exactly.
  if (sizeof(T) == sizeof(float) && bits > 16) return nullptr;
  switch (bits) {
    case 8:
      return dither ? &encodeScaled<T, 1, true> : &encodeScaled<T, 1, false>;
    case 16:
      return dither ? &encodeScaled<T, 2, true> : &encodeScaled<T, 2, false>;
    case 24:
      return dither ? &encodeScaled<T, 3, true> : &encodeScaled<T, 3, false>;
    case 32:
      return dither ? &encodeScaled<T, 4, true> : &encodeScaled<T, 4, false>;
    default:
      return nullptr;
  }
}

template DecodeChannel<float> selectDecoder<float>(std::uint32_t);
template DecodeChannel<double> selectDecoder<double>(std::uint32_t);
template EncodeChannel<float> selectEncoder<float>(std::uint32_t, bool);
template EncodeChannel<double> selectEncoder<double>(std::uint32_t, bool);
