#include "sound/output_capacity.h"

#include <cmath>

std::uint16_t blockAlignment(const SoundFormat& format) {
  const auto bytesPerSample = static_cast<std::uint16_t>((format.bits & 0xFFFFu) / 8u);
  return static_cast<std::uint16_t>(bytesPerSample * static_cast<std::uint16_t>(format.channels));
}

std::uint32_t averageBytesPerSecond(const SoundFormat& format) {
  return format.samplingRate * static_cast<std::uint32_t>(blockAlignment(format));
}

std::uint32_t outputCapacity(std::uint32_t dataSize, const SoundFormat& source,
                             const SoundFormat& target) {
  const double seconds = static_cast<double>(dataSize) / averageBytesPerSecond(source);
  const double bytes = seconds * averageBytesPerSecond(target) * 1.1;
  if (!std::isfinite(bytes)) return 0;
  // Truncate, then keep the low 32 bits, as a 64-bit conversion would.
  const double truncated = std::trunc(bytes);
  if (truncated >= 18446744073709551616.0) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(truncated));
}
