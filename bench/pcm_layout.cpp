// Sample packing for the peers' pre- and post-steps. Kept plain and
// branch-light because it sits inside the peers' timed region.
#include "bench/pcm_layout.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads one sample of the given width as a signed value left-justified
// into 32 bits.
inline std::int32_t readLeftJustified(const std::uint8_t* p, std::uint32_t bits) {
  // The bytes are widened to unsigned before shifting, so that moving one into the top position
  // never shifts into a signed type's sign bit; the sign appears only in the final cast.
  switch (bits) {
    case 8:
      // Flipping the top bit turns the 128-centred byte into two's complement: 128 becomes 0, 0
      // becomes -2^31 and 255 becomes 0x7F000000.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] ^ 0x80u) << 24);
    case 16:
      return static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 16) |
                                       (static_cast<std::uint32_t>(p[1]) << 24));
    case 24:
      return static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 8) |
                                       (static_cast<std::uint32_t>(p[1]) << 16) |
                                       (static_cast<std::uint32_t>(p[2]) << 24));
    default:
      // Any width other than 8, 16 or 24 lands here and reads four bytes.
      return static_cast<std::int32_t>(
          static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
          (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
  }
}

// Writes an already rounded and clipped value of the given width.
inline void writeSample(std::uint8_t* p, std::uint32_t bits, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  switch (bits) {
    case 8:
      // Unsigned wrap-around restores the 128 offset: -128 is stored as 0, 0 as 128 and 127 as
      // 255.
      p[0] = static_cast<std::uint8_t>(u + 128u);
      return;
    case 16:
      p[0] = static_cast<std::uint8_t>(u);
      p[1] = static_cast<std::uint8_t>(u >> 8);
      return;
    case 24:
      p[0] = static_cast<std::uint8_t>(u);
      p[1] = static_cast<std::uint8_t>(u >> 8);
      p[2] = static_cast<std::uint8_t>(u >> 16);
      return;
    default:
      p[0] = static_cast<std::uint8_t>(u);
      p[1] = static_cast<std::uint8_t>(u >> 8);
      p[2] = static_cast<std::uint8_t>(u >> 16);
      p[3] = static_cast<std::uint8_t>(u >> 24);
  }
}

// A real value in [-1, 1) to the target width, rounded to nearest.
inline std::int32_t quantize(double x, std::uint32_t bits) {
  const double full = std::ldexp(1.0, static_cast<int>(bits) - 1);
  // In the default rounding mode ties go to the even step, unlike the half-up rounding of narrow:
  // at 16 bits 2.5 steps become 2 here but 3 there.
  const double v = std::nearbyint(x * full);
  // Clipping happens while the value is still a double, because converting an out-of-range double
  // to an integer is undefined. At 16 bits an input of 1.0 gives 32768 and is clipped to 32767.
  return static_cast<std::int32_t>(std::clamp(v, -full, full - 1.0));
}

// A value left-justified in 32 bits (held in 64) to the target width,
// rounded half up.
inline std::int32_t narrow(std::int64_t v, std::uint32_t bits) {
  const int shift = 32 - static_cast<int>(bits);
  // Adds half a target step, then floors with the shift. At 16 bits 98304 (1.5 steps) becomes 2
  // and -98304 becomes -1. A 32-bit target has shift 0 and must skip this, since shift - 1 would
  // be negative.
  if (shift > 0) v = (v + (std::int64_t{1} << (shift - 1))) >> shift;
  // The clip is needed even for in-range input, because rounding can carry past the top:
  // 2147483647 at 16 bits rounds to 32768 and is held at 32767.
  const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
  return static_cast<std::int32_t>(std::clamp(v, -top - 1, top));
}

// Shared driver of the pack functions: value(i) is sample i of the
// resampled frames as a real value (Real) or left-justified integer.
template <typename Value>
void packFrames(std::size_t frames, std::uint32_t channels, const SoundFormat& target,
                std::uint8_t* bytes, Value value) {
  const std::size_t width = target.bits / 8;
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::uint32_t c = 0; c < target.channels; ++c) {
      std::int32_t v;
      // The channel counts decide how value is called: with one index for a copied sample, with a
      // second index for an average, so each callable must accept both forms.
      if (channels == target.channels) {
        v = value(f * channels + c, target.bits);
      } else if (channels == 1) {
        // One input sample per frame, so f is the index itself and every target channel gets the
        // same value.
        v = value(f, target.bits);
      } else {
        // Averages the first two samples of the frame, which for stereo to mono are its left and
        // right.
        v = value(f * channels, target.bits, f * channels + 1);
      }
      writeSample(bytes, target.bits, v);
      bytes += width;
    }
  }
}

}  // namespace

std::size_t bytesPerFrame(const SoundFormat& format) {
  // Dividing before multiplying gives whole bytes per sample; 24-bit stereo takes 6.
  return static_cast<std::size_t>(format.bits / 8) * format.channels;
}

void unpackToFloat(const std::uint8_t* bytes, std::size_t frames, const SoundFormat& format,
                   float* samples) {
  const std::size_t n = frames * format.channels;
  const std::size_t width = format.bits / 8;
  // The scaling is done in double and rounded once to float; sources up to 24 bits fit a float's
  // significand exactly.
  for (std::size_t i = 0; i < n; ++i, bytes += width)
    samples[i] = static_cast<float>(readLeftJustified(bytes, format.bits) * 0x1p-31);
}

void unpackToDouble(const std::uint8_t* bytes, std::size_t frames, const SoundFormat& format,
                    double* samples) {
  const std::size_t n = frames * format.channels;
  const std::size_t width = format.bits / 8;
  for (std::size_t i = 0; i < n; ++i, bytes += width)
    samples[i] = readLeftJustified(bytes, format.bits) * 0x1p-31;
}

void unpackToInt16(const std::uint8_t* bytes, std::size_t frames, const SoundFormat& format,
                   std::int16_t* samples) {
  const std::size_t n = frames * format.channels;
  const std::size_t width = format.bits / 8;
  // Keeps the top 16 bits, which loses nothing from 8- and 16-bit sources: the byte 255 becomes
  // 32512.
  for (std::size_t i = 0; i < n; ++i, bytes += width)
    samples[i] = static_cast<std::int16_t>(readLeftJustified(bytes, format.bits) >> 16);
}

void unpackToInt32(const std::uint8_t* bytes, std::size_t frames, const SoundFormat& format,
                   std::int32_t* samples) {
  const std::size_t n = frames * format.channels;
  const std::size_t width = format.bits / 8;
  for (std::size_t i = 0; i < n; ++i, bytes += width)
    samples[i] = readLeftJustified(bytes, format.bits);
}

namespace {

// Real samples in [-1, 1), float or double, packed to the target layout.
template <typename Sample>
void packFromReal(const Sample* samples, std::size_t frames, std::uint32_t channels,
                  const SoundFormat& target, std::uint8_t* bytes) {
  packFrames(frames, channels, target, bytes,
             [samples](std::size_t i, std::uint32_t bits, std::size_t j = SIZE_MAX) {
               // SIZE_MAX, the default of j, marks the call without a second sample.
               const double x = j == SIZE_MAX ? samples[i] : 0.5 * (samples[i] + samples[j]);
               return quantize(x, bits);
             });
}

}  // namespace

void packFromFloat(const float* samples, std::size_t frames, std::uint32_t channels,
                   const SoundFormat& target, std::uint8_t* bytes) {
  packFromReal(samples, frames, channels, target, bytes);
}

void packFromDouble(const double* samples, std::size_t frames, std::uint32_t channels,
                    const SoundFormat& target, std::uint8_t* bytes) {
  packFromReal(samples, frames, channels, target, bytes);
}

void packFromInt16(const std::int16_t* samples, std::size_t frames, std::uint32_t channels,
                   const SoundFormat& target, std::uint8_t* bytes) {
  packFrames(frames, channels, target, bytes,
             [samples](std::size_t i, std::uint32_t bits, std::size_t j = SIZE_MAX) {
               // Scaling by 65536 left-justifies the sample. The average folds its halving into
               // the factor, so no half step is lost before narrow rounds: 1 and 2 give 98304,
               // which is 2 at 16 bits.
               const std::int64_t v = j == SIZE_MAX
                                          ? std::int64_t{samples[i]} * 65536
                                          : (std::int64_t{samples[i]} + samples[j]) * 32768;
               return narrow(v, bits);
             });
}

void packFromInt32(const std::int32_t* samples, std::size_t frames, std::uint32_t channels,
                   const SoundFormat& target, std::uint8_t* bytes) {
  packFrames(frames, channels, target, bytes,
             [samples](std::size_t i, std::uint32_t bits, std::size_t j = SIZE_MAX) {
               // The sum of two 32-bit samples can need 33 bits, hence the 64-bit addition. The
               // division truncates toward zero, so an odd sum loses half of a 32-bit step before
               // narrow rounds.
               const std::int64_t v = j == SIZE_MAX ? std::int64_t{samples[i]}
                                                    : (std::int64_t{samples[i]} + samples[j]) / 2;
               return narrow(v, bits);
             });
}
