// The canonical 44-byte header, and the serials of temporary names.
#include <atomic>
#include <chrono>

#include "sound/output_capacity.h"
#include "sound/wave_writer_impl.h"

namespace wave_detail {

std::array<std::uint8_t, kHeaderSize> canonicalHeader(const SoundFormat& format,
                                                      std::uint32_t dataSize) {
  // The 16-bit fields keep their low bits, and the two derived ones wrap
  // as output_capacity.h states them.
  const auto channels = static_cast<std::uint16_t>(format.channels);
  const auto bits = static_cast<std::uint16_t>(format.bits);
  const std::uint16_t blockAlign = blockAlignment(format);
  const std::uint32_t bytesPerSecond = averageBytesPerSecond(format);

  std::array<std::uint8_t, kHeaderSize> h{};
  putId(&h[0], "RIFF");
  put32(&h[kRiffSizeAt], dataSize + kRiffSizeBeyondData);  // wraps near 2^32
  putId(&h[kWaveIdAt], "WAVE");
  putId(&h[kFmtIdAt], "fmt ");
  put32(&h[kFmtSizeAt], kFormatFieldBytes);
  std::uint8_t* const fields = &h[kFmtBodyAt];
  put16(fields + kFormatTagAt, kPcmFormatTag);
  put16(fields + kChannelsAt, channels);
  put32(fields + kRateAt, format.samplingRate);
  put32(fields + kByteRateAt, bytesPerSecond);
  put16(fields + kBlockAlignAt, blockAlign);
  put16(fields + kBitsAt, bits);
  putId(&h[kDataIdAt], "data");
  put32(&h[kDataSizeAt], dataSize);
  return h;
}

std::uint64_t nextTemporarySerial() {
  // Seeded from the clock once so that two processes writing into the same
  // directory rarely start on the same name; exclusive creation settles the
  // rest.
  static std::atomic<std::uint64_t> serial{
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) %
      1000000000000u};
  return serial.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace wave_detail
