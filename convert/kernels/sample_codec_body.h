// The sample codec's loops. Included once per kernel copy (kernel_copy.h),
// so it has no include guard; KERNEL_NAMESPACE names the copy. In the AVX2
// copy the hash of the dither, the clamps and the narrowing stores each
// take one instruction instead of several. Both copies compute exactly the
// same bytes: every operation is exact but the one rounding addition.

#include <bit>
#include <cstdint>
#include <cstring>

#include "convert/channel_mix.h"
#include "convert/kernels/kernel_signatures.h"
#include "convert/tpdf_dither.h"

namespace KERNEL_NAMESPACE {

// WAV samples are little-endian; so is every processor this is built for
// today, and the byte swaps below are there for any other.
inline std::uint16_t littleEndian16(std::uint16_t u) {
  if constexpr (std::endian::native == std::endian::little) return u;
  return static_cast<std::uint16_t>((u << 8) | (u >> 8));
}
inline std::uint32_t littleEndian32(std::uint32_t u) {
  if constexpr (std::endian::native == std::endian::little) return u;
  return ((u & 0xFFu) << 24) | ((u & 0xFF00u) << 8) | ((u >> 8) & 0xFF00u) | (u >> 24);
}

// Plain loads and stores of whole samples (rather than byte by byte), so
// that the loops over them vectorise.
template <int Bytes>
inline std::int32_t readSample(const std::uint8_t* p) {
  if constexpr (Bytes == 1) {
    return static_cast<std::int32_t>(p[0]) - 128;
  } else if constexpr (Bytes == 2) {
    std::uint16_t u;
    std::memcpy(&u, p, 2);
    return static_cast<std::int16_t>(littleEndian16(u));
  } else if constexpr (Bytes == 3) {
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) |
                            (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16);
    return static_cast<std::int32_t>(u << 8) >> 8;
  } else {
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    return static_cast<std::int32_t>(littleEndian32(u));
  }
}

template <int Bytes>
inline void writeSample(std::uint8_t* p, std::int32_t v) {
  if constexpr (Bytes == 1) {
    p[0] = static_cast<std::uint8_t>(v + 128);
  } else if constexpr (Bytes == 2) {
    const std::uint16_t u = littleEndian16(static_cast<std::uint16_t>(v));
    std::memcpy(p, &u, 2);
  } else if constexpr (Bytes == 3) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int b = 0; b < 3; ++b) p[b] = static_cast<std::uint8_t>(u >> (8 * b));
  } else {
    const std::uint32_t u = littleEndian32(static_cast<std::uint32_t>(v));
    std::memcpy(p, &u, 4);
  }
}

// One channel with the frame stride.
template <typename T, int Bytes>
void decodeScaledChannel(const std::uint8_t* src, std::int64_t stride, std::int64_t frames,
                         T* __restrict out) {
  constexpr T kScale = T(1) / static_cast<T>(1ll << (8 * Bytes - 1));
  std::int64_t i = 0;
  if constexpr (Bytes == 3) {
    // One 4-byte load per sample (its top byte belongs to what follows and
    // is shifted out), up to the last frame, after which the buffer may end.
    constexpr T kWideScale = kScale / T(256);
    for (; i + 1 < frames; ++i) {
      std::uint32_t u;
      std::memcpy(&u, src + i * stride, 4);
      u = littleEndian32(u);
      out[i] = static_cast<T>(static_cast<std::int32_t>(u << 8)) * kWideScale;
    }
  }
  for (; i < frames; ++i) out[i] = static_cast<T>(readSample<Bytes>(src + i * stride)) * kScale;
}

template <typename T, int Bytes>
void decodeScaled(const std::uint8_t* src, int channels, std::int64_t frames, T* const* planes) {
  constexpr T kScale = T(1) / static_cast<T>(1ll << (8 * Bytes - 1));
  if constexpr (Bytes != 3) {
    // Stereo, the common case, in one pass that splits each frame (three-
    // byte samples decode faster one channel at a time).
    if (channels == 2) {
      T* __restrict left = planes[0];
      T* __restrict right = planes[1];
#pragma omp simd
      for (std::int64_t i = 0; i < frames; ++i) {
        left[i] = static_cast<T>(readSample<Bytes>(src + 2 * Bytes * i)) * kScale;
        right[i] = static_cast<T>(readSample<Bytes>(src + 2 * Bytes * i + Bytes)) * kScale;
      }
      return;
    }
  }
  for (int c = 0; c < channels; ++c)
    decodeScaledChannel<T, Bytes>(src + c * Bytes, Bytes * channels, frames, planes[c]);
}

// Adding 1.5 * 2^(mantissa bits) rounds to the nearest integer (ties to
// even) for every value below 2^(mantissa bits - 1), and leaves that integer
// in the low bits of the sum's pattern: subtracting the bias's pattern gives
// it without a conversion instruction. Float serves only targets of 8 and
// 16 bits (precision.h); the values reaching the encoder (decoded
// integers, filtered) stay far below those bounds. The clamp to the target's
// range is done on the integers (a compare the compiler vectorises), which
// is the same as clamping before rounding since both bounds are integers.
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

template <typename T, int Bytes>
inline std::int32_t roundToStep(T v) {
  using Bits = typename Rounding<T>::Bits;
  constexpr Bits kLow = static_cast<Bits>(-(1ll << (8 * Bytes - 1)));
  constexpr Bits kHigh = static_cast<Bits>((1ll << (8 * Bytes - 1)) - 1);
  constexpr T kBias = Rounding<T>::kBias;
  constexpr Bits kBiasBits = std::bit_cast<Bits>(kBias);
  Bits q = std::bit_cast<Bits>(v + kBias) - kBiasBits;
  q = q < kLow ? kLow : q;
  q = q > kHigh ? kHigh : q;
  return static_cast<std::int32_t>(q);
}

// Frames per batch: the interleaved copy of a batch stays in the first
// level cache.
constexpr std::int64_t kBatchFrames = 256;

// The dither of `count` samples (at most a batch) from index `first` on,
// of a file of `channels` channels, as tpdfDitherAt gives it. The
// high-passed shape takes the top halves of the hashes of each sample and
// of the sample `channels` before it: each hash is computed once here and
// serves both, half the hashing of a sample each.
template <DitherShape Dither, typename T>
inline void ditherBatch(std::uint32_t count, std::uint32_t first, std::uint32_t channels,
                        DitherKey key, T* __restrict out) {
  if constexpr (Dither == DITHER_HIGH_PASS) {
    std::uint32_t tops[kBatchFrames * kMaxChannels + kMaxChannels];
    const std::uint32_t start = first - channels;
#pragma omp simd
    for (std::uint32_t k = 0; k < count + channels; ++k) tops[k] = ditherHash(start + k, key) >> 16;
#pragma omp simd
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto difference =
          static_cast<std::int32_t>(tops[i + channels]) - static_cast<std::int32_t>(tops[i]);
      out[i] = static_cast<T>(difference) * (T(1) / T(65536));
    }
  } else {
#pragma omp simd
    for (std::uint32_t i = 0; i < count; ++i)
      out[i] = tpdfDitherAt<Dither, T>(first + i, channels, key);
  }
}

// Rounds (with dither) `count` interleaved samples (at most a batch), the
// first of index `first`, of a file of `channels` channels, and stores
// them. The loop counts in 32 bits like the sample index.
template <typename T, int Bytes, DitherShape Dither>
inline void quantise(const T* __restrict x, std::uint32_t count, std::uint32_t first,
                     std::uint32_t channels, DitherKey key, std::uint8_t* __restrict dst) {
  constexpr T kScale = static_cast<T>(1ll << (8 * Bytes - 1));
  T dither[kBatchFrames * kMaxChannels];
  if constexpr (Dither != DITHER_NONE) ditherBatch<Dither>(count, first, channels, key, dither);
  if constexpr (Bytes == 3) {
    // Three-byte stores do not vectorise: the values first, then the bytes.
    std::int32_t values[kBatchFrames * kMaxChannels];
#pragma omp simd
    for (std::uint32_t i = 0; i < count; ++i) {
      T v = x[i] * kScale;
      if constexpr (Dither != DITHER_NONE) v += dither[i];
      values[i] = roundToStep<T, Bytes>(v);
    }
    for (std::uint32_t i = 0; i < count; ++i) writeSample<3>(dst + 3 * std::size_t{i}, values[i]);
  } else {
#pragma omp simd
    for (std::uint32_t i = 0; i < count; ++i) {
      T v = x[i] * kScale;
      if constexpr (Dither != DITHER_NONE) v += dither[i];
      writeSample<Bytes>(dst + Bytes * std::size_t{i}, roundToStep<T, Bytes>(v));
    }
  }
}

template <typename T>
void interleave(const T* const* planes, int channels, std::int64_t from, std::int64_t frames,
                T* __restrict out) {
  if (channels == 2) {
    const T* __restrict left = planes[0] + from;
    const T* __restrict right = planes[1] + from;
#pragma omp simd
    for (std::int64_t i = 0; i < frames; ++i) {
      out[2 * i] = left[i];
      out[2 * i + 1] = right[i];
    }
    return;
  }
  for (int c = 0; c < channels; ++c) {
    const T* __restrict in = planes[c] + from;
    for (std::int64_t i = 0; i < frames; ++i) out[i * channels + c] = in[i];
  }
}

// Stereo in one pass: each frame's two samples rounded side by side and
// stored together, without an interleaved copy first.
template <typename T, int Bytes, DitherShape Dither>
inline void quantiseStereo(const T* __restrict left, const T* __restrict right,
                           std::uint32_t frames, std::uint32_t first, DitherKey key,
                           std::uint8_t* __restrict dst) {
  constexpr T kScale = static_cast<T>(1ll << (8 * Bytes - 1));
  T dither[2 * kBatchFrames];
  if constexpr (Dither != DITHER_NONE) ditherBatch<Dither>(2 * frames, first, 2, key, dither);
#pragma omp simd
  for (std::uint32_t i = 0; i < frames; ++i) {
    T l = left[i] * kScale;
    T r = right[i] * kScale;
    if constexpr (Dither != DITHER_NONE) {
      l += dither[2 * i];
      r += dither[2 * i + 1];
    }
    writeSample<Bytes>(dst + 2 * Bytes * std::size_t{i}, roundToStep<T, Bytes>(l));
    writeSample<Bytes>(dst + 2 * Bytes * std::size_t{i} + Bytes, roundToStep<T, Bytes>(r));
  }
}

template <typename T, int Bytes, DitherShape Dither>
void encodeScaled(const T* const* planes, int channels, std::int64_t frames,
                  std::uint32_t firstSample, std::uint32_t undithered, std::uint64_t ditherSeed,
                  std::uint8_t* dst) {
  const DitherKey key = ditherKeyOf(ditherSeed);
  T batch[kBatchFrames * kMaxChannels];
  for (std::int64_t done = 0; done < frames; done += kBatchFrames) {
    const std::int64_t n = frames - done < kBatchFrames ? frames - done : kBatchFrames;
    const T* x = planes[0] + done;
    if constexpr (Bytes != 3) {
      if (channels == 2) {
        quantiseStereo<T, Bytes, Dither>(x, planes[1] + done, static_cast<std::uint32_t>(n),
                                         firstSample + static_cast<std::uint32_t>(2 * done), key,
                                         dst + 2 * done * Bytes);
        continue;
      }
    }
    if (channels > 1) {
      interleave(planes, channels, done, n, batch);
      x = batch;
    }
    const std::int64_t first = done * channels;
    quantise<T, Bytes, Dither>(x, static_cast<std::uint32_t>(n * channels),
                               firstSample + static_cast<std::uint32_t>(first),
                               static_cast<std::uint32_t>(channels), key, dst + first * Bytes);
  }
  if constexpr (Dither != DITHER_NONE) {
    // Rare (stereo spread over more channels): the silent channels again,
    // without dither.
    constexpr T kScale = static_cast<T>(1ll << (8 * Bytes - 1));
    for (int c = 0; c < channels; ++c) {
      if ((undithered >> c & 1u) == 0) continue;
      for (std::int64_t i = 0; i < frames; ++i)
        writeSample<Bytes>(dst + (i * channels + c) * Bytes,
                           roundToStep<T, Bytes>(planes[c][i] * kScale));
    }
  }
}

template <typename T>
DecodeFrames<T> decoderFor(std::uint32_t bits) {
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

// The encoder of `Bytes`-byte samples with each dither shape.
template <typename T, int Bytes>
EncodeFrames<T> encoderWith(DitherShape dither) {
  switch (dither) {
    case DITHER_FLAT:
      return &encodeScaled<T, Bytes, DITHER_FLAT>;
    case DITHER_HIGH_PASS:
      return &encodeScaled<T, Bytes, DITHER_HIGH_PASS>;
    case DITHER_NONE:
      break;
  }
  return &encodeScaled<T, Bytes, DITHER_NONE>;
}

template <typename T>
EncodeFrames<T> encoderFor(std::uint32_t bits, DitherShape dither) {
  switch (bits) {
    case 8:
      return encoderWith<T, 1>(dither);
    case 16:
      return encoderWith<T, 2>(dither);
    default:
      break;
  }
  // A float cannot round values of 24 bits and more exactly.
  if constexpr (sizeof(T) > sizeof(float)) {
    switch (bits) {
      case 24:
        return encoderWith<T, 3>(dither);
      case 32:
        return encoderWith<T, 4>(dither);
      default:
        break;
    }
  }
  return nullptr;
}

}  // namespace KERNEL_NAMESPACE
