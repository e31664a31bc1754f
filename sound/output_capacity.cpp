/*
 * Derives sizes from a format's byte rate: header fields wrap at their width, while capacities go
 * through doubles and saturate at 64 bits.
 */
#include "sound/output_capacity.h"

#include <algorithm>
#include <cmath>

#include "convert/pcm_conversion.h"

namespace {

double wholeBytesPerSecond(const SoundFormat& format) {
  return static_cast<double>(std::uint64_t{format.samplingRate} * blockAlignment(format));
}

}  // namespace

std::uint16_t blockAlignment(const SoundFormat& format) {
  // Partial bytes are dropped: 24 bits give 3, 12 give 1.
  const auto bytesPerSample = static_cast<std::uint16_t>((format.bits & 0xFFFFu) / 8u);
  return static_cast<std::uint16_t>(bytesPerSample * static_cast<std::uint16_t>(format.channels));
}

std::uint32_t averageBytesPerSecond(const SoundFormat& format) {
  return format.samplingRate * static_cast<std::uint32_t>(blockAlignment(format));
}

std::uint64_t outputCapacity(std::uint32_t dataSize, const SoundFormat& source,
                             const SoundFormat& target) {
  const double seconds = static_cast<double>(dataSize) / wholeBytesPerSecond(source);
  // One second of source at a target rate of 88200 gives 97020.
  const double bytes = seconds * wholeBytesPerSecond(target) * 1.1;
  // A source rate of 0 gives infinity, or NaN without data; casting either to an integer is
  // undefined.
  if (!std::isfinite(bytes)) return 0;
  // 2^64 is the first double too large for the cast below.
  if (bytes >= 18446744073709551616.0) return ~std::uint64_t{0};
  return static_cast<std::uint64_t>(std::trunc(bytes));
}

std::uint64_t mostOutputBytes(std::uint32_t dataSize, const SoundFormat& source,
                              const SoundFormat& target) {
  return std::min(outputCapacity(dataSize, source, target), kLargestPcmData);
}
