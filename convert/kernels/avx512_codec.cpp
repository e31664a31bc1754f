// The AVX-512 codec (avx512_codec.h). This unit alone is compiled for
// AVX-512 F, VL, BW, DQ and VBMI with 64-byte vectors preferred, so that
// the codec's loops, written for any width, take sixteen floats or eight
// doubles a step; run only where avx512CodecRuns.
#define KERNEL_NAMESPACE avx512_codec
#include "convert/kernels/avx512_codec.h"

#include <immintrin.h>

#include "convert/fingerprint_step.h"
#include "convert/kernels/sample_codec_body.h"

// GCC 12's intrinsics start some conversions and extractions from an
// undefined register that it then calls uninitialised; every lane of what
// they give is written.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// Three-byte samples of one or two channels, sixteen samples (48 bytes) a
// step: one byte permutation moves each sample into the top three bytes of
// a 32-bit lane and zeroes the bottom one, which makes the sample times
// 256, as the body's loop has it, scaled by the same power of two. The
// loads are masked to the step's bytes, so none reads past the samples.
template <typename T>
void decodeThreeBytes(const std::uint8_t* src, int channels, std::int64_t frames,
                      T* const* planes) {
  if (channels > 2) {
    avx512_codec::decodeScaled<T, 3>(src, channels, frames, planes);
    return;
  }
  constexpr T kWideScale = T(1) / static_cast<T>(1ll << 23) / T(256);
  // Lane p takes the bytes of sample p: stereo puts the eight left samples
  // in lanes 0-7 and the right ones in lanes 8-15.
  std::uint8_t order[64];
  for (int p = 0; p < 16; ++p) {
    const int first = channels == 1 ? 3 * p : (p < 8 ? 6 * p : 6 * (p - 8) + 3);
    for (int b = 0; b < 3; ++b) order[4 * p + 1 + b] = static_cast<std::uint8_t>(first + b);
    order[4 * p] = 0;
  }
  const __m512i index = _mm512_loadu_si512(order);
  constexpr __mmask64 kStepBytes = 0xFFFFFFFFFFFFull;
  constexpr __mmask64 kTopThree = 0xEEEEEEEEEEEEEEEEull;
  const std::int64_t step = 16 / channels;
  std::int64_t i = 0;
  for (; i + step <= frames; i += step) {
    const __m512i bytes = _mm512_maskz_loadu_epi8(kStepBytes, src + 3 * channels * i);
    const __m512i wide = _mm512_maskz_permutexvar_epi8(kTopThree, index, bytes);
    if constexpr (sizeof(T) == sizeof(float)) {
      const __m512 v = _mm512_mul_ps(_mm512_cvtepi32_ps(wide), _mm512_set1_ps(kWideScale));
      if (channels == 1) {
        _mm512_storeu_ps(planes[0] + i, v);
      } else {
        _mm256_storeu_ps(planes[0] + i, _mm512_castps512_ps256(v));
        _mm256_storeu_ps(planes[1] + i, _mm512_extractf32x8_ps(v, 1));
      }
    } else {
      const __m512d scale = _mm512_set1_pd(kWideScale);
      const __m512d low = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(wide)), scale);
      const __m512d high =
          _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(wide, 1)), scale);
      _mm512_storeu_pd(planes[0] + i, low);
      _mm512_storeu_pd(channels == 1 ? planes[0] + i + 8 : planes[1] + i, high);
    }
  }
  // The rest, less than a step, as the body decodes it.
  if (i < frames) {
    T* rest[2] = {planes[0] + i, channels == 2 ? planes[1] + i : nullptr};
    avx512_codec::decodeScaled<T, 3>(src + 3 * channels * i, channels, frames - i, rest);
  }
}

}  // namespace

bool avx512CodecRuns() {
  static const bool runs =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vbmi");
  return runs;
}

template <typename T>
DecodeFrames<T> avx512DecoderFor(std::uint32_t bits) {
  if (bits == 24) return &decodeThreeBytes<T>;
  return avx512_codec::decoderFor<T>(bits);
}

template <typename T>
EncodeFrames<T> avx512EncoderFor(std::uint32_t bits, DitherShape dither) {
  return avx512_codec::encoderFor<T>(bits, dither);
}

void avx512StripePairs(std::uint64_t* firstLanes, const std::uint8_t* first,
                       std::uint64_t* secondLanes, const std::uint8_t* second,
                       std::uint64_t stripes) {
  // Lanes 0-3 the first block's, 4-7 the second's; x86 reads the words
  // little-endian, as the fingerprint takes them.
  const auto pair = [](const void* low, const void* high) {
    return _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm256_loadu_si256(static_cast<const __m256i*>(low))),
        _mm256_loadu_si256(static_cast<const __m256i*>(high)), 1);
  };
  const __m512i prime1 = _mm512_set1_epi64(static_cast<long long>(kFingerprintPrime1));
  const __m512i prime2 = _mm512_set1_epi64(static_cast<long long>(kFingerprintPrime2));
  __m512i lanes = pair(firstLanes, secondLanes);
  for (std::uint64_t s = 0; s < stripes; ++s) {
    const __m512i words = pair(first + 32 * s, second + 32 * s);
    const __m512i sum = _mm512_add_epi64(lanes, _mm512_mullo_epi64(words, prime2));
    lanes = _mm512_mullo_epi64(_mm512_rol_epi64(sum, 31), prime1);
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(firstLanes), _mm512_castsi512_si256(lanes));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(secondLanes), _mm512_extracti64x4_epi64(lanes, 1));
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template DecodeFrames<float> avx512DecoderFor<float>(std::uint32_t);
template DecodeFrames<double> avx512DecoderFor<double>(std::uint32_t);
template EncodeFrames<float> avx512EncoderFor<float>(std::uint32_t, DitherShape);
template EncodeFrames<double> avx512EncoderFor<double>(std::uint32_t, DitherShape);
