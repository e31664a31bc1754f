// The WAV header parser behind openWaveSource (wave_file_convert.h): one
// template over a byte source, so that the tests and the fuzzer run the
// same code over bytes in memory. Private to sound/, tests and the fuzzer.
//
// A byte source is a small record with
//   bool lengthKnown() const;        // whether length() could be had
//   std::uint64_t length() const;    // total bytes
//   std::uint64_t remaining() const; // bytes after the current position
//   std::size_t read(std::uint8_t* out, std::size_t count);  // bytes that arrived
//   bool skip(std::uint64_t count);  // forward only, stops at the end
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sound/sound_format.h"
#include "sound/wave_fields.h"
#include "sound/wave_result.h"

namespace wave_detail {

// A file of 2^31 bytes or more is refused (the length is a signed 32-bit
// number in the original format's rules).
inline constexpr std::uint64_t kMaxLength = 0x7FFFFFFFu;

// A chunk of odd size is followed by one pad byte (RIFF); 64-bit so that
// 0xFFFFFFFF + 1 does not wrap to 0.
inline std::uint64_t paddedSize(std::uint32_t size) {
  return static_cast<std::uint64_t>(size) + (size & 1u);
}

// Where a file's samples are and what they are, as its header states.
struct WaveLayout {
  SoundFormat format{};
  std::uint64_t dataOffset = 0;  // of the data chunk's first byte in the source
  std::uint32_t dataSize = 0;
};

// The header after the file is open, up to the data chunk's first byte:
// every result a reader of the whole file gives before it sets aside the
// samples' buffer.
// Pad bytes after odd-sized chunks are skipped, a data chunk larger than
// what the source still holds gives WR_IO_ERROR, and all offsets are
// 64-bit so a skip only ever moves forward.
template <class Source>
WaveResult parseWaveHeader(Source& source, WaveLayout& layout) {
  if (!source.lengthKnown() || source.length() < 8 || source.length() > kMaxLength)
    return WR_LENGTH_ERROR;

  std::uint8_t word[4];
  const auto readWord = [&] { return source.read(word, 4) == 4; };

  if (!readWord() || !isId(word, "RIFF")) return WR_NOT_RIFF_FORMAT;
  if (!readWord() || le32(word) < kRiffSizeBeyondData) return WR_BAD_WAVE_FORMAT;
  if (!readWord() || !isId(word, "WAVE")) return WR_NOT_WAVE_FORMAT;
  if (!readWord() || !isId(word, "fmt ")) return WR_INVALID_FMT_CHUNK;
  if (!readWord() || static_cast<std::int32_t>(le32(word)) < std::int32_t{kFormatFieldBytes})
    return WR_FMT_CHUNK_LENGTH_ERROR;
  const std::uint32_t fmtSize = le32(word);

  std::uint8_t block[kFormatFieldBytes];
  if (source.read(block, sizeof block) != sizeof block) return WR_IO_ERROR;
  if (!source.skip(paddedSize(fmtSize) - kFormatFieldBytes)) return WR_IO_ERROR;
  if (le16(block + kFormatTagAt) != kPcmFormatTag) return WR_NOT_PCM;

  std::uint8_t id[4];
  if (!readWord()) return WR_IO_ERROR;
  for (;;) {
    std::memcpy(id, word, 4);
    if (!readWord()) return WR_IO_ERROR;
    const std::uint32_t size = le32(word);
    if (size == 0) return WR_BAD_WAVE_FORMAT;

    if (isId(id, "data")) {
      if (size > source.remaining()) return WR_IO_ERROR;
      layout.format.samplingRate = le32(block + kRateAt);
      layout.format.channels = le16(block + kChannelsAt);
      layout.format.bits = le16(block + kBitsAt);
      layout.dataOffset = source.length() - source.remaining();
      layout.dataSize = size;
      return WR_OKAY;
    }

    if (!source.skip(paddedSize(size))) return WR_IO_ERROR;
    if (!readWord()) return WR_IO_ERROR;
  }
}

}  // namespace wave_detail
