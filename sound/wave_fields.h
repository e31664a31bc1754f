// Where the fields of a WAV file's header sit and how they are spelt, for
// both the reader and the writer: little-endian numbers, four-byte chunk
// ids, the 16 bytes of PCM fields that open a "fmt " chunk, and the
// canonical 44-byte header (RIFF, WAVE, a 16-byte "fmt " chunk, then the
// data chunk's header) that every file written has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wave_detail {

// The PCM fields at the start of a "fmt " chunk's body, by offset.
inline constexpr std::size_t kFormatTagAt = 0;  // 1 for integer PCM
inline constexpr std::size_t kChannelsAt = 2;
inline constexpr std::size_t kRateAt = 4;
inline constexpr std::size_t kByteRateAt = 8;
inline constexpr std::size_t kBlockAlignAt = 12;
inline constexpr std::size_t kBitsAt = 14;
inline constexpr std::size_t kFormatFieldBytes = 16;
inline constexpr std::uint16_t kPcmFormatTag = 1;

// The canonical header, by offset. Its RIFF size counts every byte after
// the size field itself: the data's and 36 of the header's.
inline constexpr std::size_t kRiffSizeAt = 4;
inline constexpr std::size_t kWaveIdAt = 8;
inline constexpr std::size_t kFmtIdAt = 12;
inline constexpr std::size_t kFmtSizeAt = 16;
inline constexpr std::size_t kFmtBodyAt = 20;
inline constexpr std::size_t kDataIdAt = 36;
inline constexpr std::size_t kDataSizeAt = 40;
inline constexpr std::size_t kHeaderSize = 44;
inline constexpr std::uint32_t kRiffSizeBeyondData = kHeaderSize - 8;

inline std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint32_t le16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
inline bool isId(const std::uint8_t* p, const char (&id)[5]) {
  return std::memcmp(p, id, 4) == 0;
}

inline void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putId(std::uint8_t* p, const char (&id)[5]) {
  std::memcpy(p, id, 4);
}

}  // namespace wave_detail
