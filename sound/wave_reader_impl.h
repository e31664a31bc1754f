// The WAV parser: one template over a byte source, so the file and the
// memory paths run the same code. parseWaveHeader reads up to the first
// sample, for openWaveSource, the program's road, whose samples are then
// read in pieces by convertWaveFile; parseWave reads the samples too, for
// WaveData::load and WaveData::loadFromMemory. Private to sound/, tests and
// the fuzzer; not part of WaveData's interface.
//
// A byte source is a small record with
//   bool lengthKnown() const;        // whether length() could be had
//   std::uint64_t length() const;    // total bytes
//   std::uint64_t remaining() const; // bytes after the current position
//   std::size_t read(std::uint8_t* out, std::size_t count);  // bytes that arrived
//   bool skip(std::uint64_t count);  // forward only, stops at the end
// An allocator is callable as allocate(n) -> std::unique_ptr<std::uint8_t[]>,
// empty when no buffer of n bytes can be had; one that is callable as
// allocate(n, format) is told the samples' format too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "sound/wave_data.h"
#include "sound/wave_fields.h"

namespace wave_detail {

// A file of 2^31 bytes or more is refused (the length is a signed 32-bit
// number in the original format's rules).
inline constexpr std::uint64_t kMaxLength = 0x7FFFFFFFu;

// A chunk of odd size is followed by one pad byte (RIFF); 64-bit so that
// 0xFFFFFFFF + 1 does not wrap to 0.
inline std::uint64_t paddedSize(std::uint32_t size) {
  return static_cast<std::uint64_t>(size) + (size & 1u);
}

struct MemorySource {
  const std::uint8_t* bytes = nullptr;
  std::uint64_t size = 0;
  std::uint64_t position = 0;

  bool lengthKnown() const { return true; }
  std::uint64_t length() const { return size; }
  std::uint64_t remaining() const { return position < size ? size - position : 0; }
  std::size_t read(std::uint8_t* out, std::size_t count) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining()));
    if (n > 0) std::memcpy(out, bytes + position, n);
    position += n;
    return n;
  }
  bool skip(std::uint64_t count) {
    position += std::min(count, remaining());
    return true;
  }
};

struct HeapAllocator {
  std::unique_ptr<std::uint8_t[]> operator()(std::size_t n) const {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
  }
};

// Where a file's samples are and what they are, as its header states.
struct WaveLayout {
  SoundFormat format{};
  std::uint64_t dataOffset = 0;  // of the data chunk's first byte in the source
  std::uint32_t dataSize = 0;
};

// The header after the file is open, up to the data chunk's first byte:
// every result parseWave gives before it sets aside the samples' buffer.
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

// The whole reader after the file is open: the header, then the samples
// into a buffer from allocate (WR_OUT_OF_MEMORY without one). record
// changes only on WR_OKAY.
template <class Source, class Allocate = HeapAllocator>
WaveResult parseWave(Source& source, WaveData& record, Allocate&& allocate = Allocate{}) {
  WaveLayout layout;
  if (const WaveResult header = parseWaveHeader(source, layout); header != WR_OKAY) return header;
  // The source is below 2^31 bytes, so the size fits std::size_t.
  const auto size = static_cast<std::size_t>(layout.dataSize);
  std::unique_ptr<std::uint8_t[]> buffer;
  if constexpr (std::is_invocable_v<Allocate, std::size_t, const SoundFormat&>)
    buffer = allocate(size, layout.format);
  else
    buffer = allocate(size);
  if (!buffer) return WR_OUT_OF_MEMORY;
  if (source.read(buffer.get(), size) != size) return WR_IO_ERROR;
  record.reset();
  record.format = layout.format;
  record.dataSize = layout.dataSize;
  record.data = std::move(buffer);
  return WR_OKAY;
}

}  // namespace wave_detail
