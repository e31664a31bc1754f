// WaveData::save: the canonical 44-byte header and the samples, written to a
// temporary beside the target and renamed over it, so a failed save never
// leaves a partial file nor damages an existing one.
#include <atomic>
#include <chrono>

#include "platform/native_path.h"
#include "sound/output_capacity.h"
#include "sound/wave_data.h"
#include "sound/wave_writer_impl.h"

namespace wave_detail {

std::array<std::uint8_t, kHeaderSize> canonicalHeader(const WaveData& record) {
  // The 16-bit fields keep their low bits, and the two derived ones wrap
  // as output_capacity.h states them.
  const auto channels = static_cast<std::uint16_t>(record.format.channels);
  const auto bits = static_cast<std::uint16_t>(record.format.bits);
  const std::uint16_t blockAlign = blockAlignment(record.format);
  const std::uint32_t bytesPerSecond = averageBytesPerSecond(record.format);

  std::array<std::uint8_t, kHeaderSize> h{};
  putId(&h[0], "RIFF");
  put32(&h[kRiffSizeAt], record.dataSize + kRiffSizeBeyondData);  // wraps near 2^32
  putId(&h[kWaveIdAt], "WAVE");
  putId(&h[kFmtIdAt], "fmt ");
  put32(&h[kFmtSizeAt], kFormatFieldBytes);
  std::uint8_t* const fields = &h[kFmtBodyAt];
  put16(fields + kFormatTagAt, kPcmFormatTag);
  put16(fields + kChannelsAt, channels);
  put32(fields + kRateAt, record.format.samplingRate);
  put32(fields + kByteRateAt, bytesPerSecond);
  put16(fields + kBlockAlignAt, blockAlign);
  put16(fields + kBitsAt, bits);
  putId(&h[kDataIdAt], "data");
  put32(&h[kDataSizeAt], record.dataSize);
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

WaveResult WaveData::save(const std::string& path) const {
  const std::size_t cut = directoryPartLength(path);
  DirectoryHandle dir;
  if (!openDirectory(cut == 0 ? std::string(".") : path.substr(0, cut), dir))
    return WR_FILE_OPEN_ERROR;
  return save(dir, path.substr(cut), SaveOptions{});
}

WaveResult WaveData::save(const DirectoryHandle& dir, const std::string& name,
                          const SaveOptions& options) const {
  wave_detail::SystemFiles files(dir, options);
  return wave_detail::saveWave(*this, name, files);
}
