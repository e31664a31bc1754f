// WaveData::save: the canonical 44-byte header and the samples, written to a
// temporary beside the target and renamed over it, so a failed save never
// leaves a partial file nor damages an existing one.
#include <atomic>
#include <chrono>

#include "platform/native_path.h"
#include "sound/wave_data.h"
#include "sound/wave_writer_impl.h"

namespace wave_detail {

namespace {

void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void putId(std::uint8_t* p, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(id[i]);
}

}  // namespace

std::array<std::uint8_t, kHeaderSize> canonicalHeader(const WaveData& record) {
  const auto channels = static_cast<std::uint16_t>(record.format.channels);
  const auto bits = static_cast<std::uint16_t>(record.format.bits);
  const auto blockAlign = static_cast<std::uint16_t>(bits / 8 * channels);
  const std::uint32_t bytesPerSecond = record.format.samplingRate * blockAlign;

  std::array<std::uint8_t, kHeaderSize> h{};
  putId(&h[0], "RIFF");
  put32(&h[4], record.dataSize + 36u);  // wraps for a dataSize near 2^32
  putId(&h[8], "WAVE");
  putId(&h[12], "fmt ");
  put32(&h[16], 16);
  put16(&h[20], 1);
  put16(&h[22], channels);
  put32(&h[24], record.format.samplingRate);
  put32(&h[28], bytesPerSecond);
  put16(&h[32], blockAlign);
  put16(&h[34], bits);
  putId(&h[36], "data");
  put32(&h[40], record.dataSize);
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
