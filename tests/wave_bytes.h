// WAV file images built in code, so that the tests and the fuzzer's seed
// writer need no committed blobs. WaveBytes appends a field or a chunk at a
// time, for malformed files:
//
//   WaveBytes().riff().fmt(pcm(2, 44100, 16)).chunk("data", samples(8)).bytes
//
// canonicalWave is the tests' own account of the canonical 44-byte-header
// file, written field by field and apart from the program's writer, so that
// a fault in the writer cannot hide in its own oracle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace wave_test {

using Bytes = std::vector<std::uint8_t>;

// The signed 32-bit little-endian sample at p, read byte by byte as the
// format stores it, whatever the processor's own byte order.
inline std::int32_t le32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

struct WaveBytes {
  Bytes bytes;

  WaveBytes& id(std::string_view four) {
    for (char c : four) bytes.push_back(static_cast<std::uint8_t>(c));
    return *this;
  }
  WaveBytes& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // The low 16 bits of v.
  WaveBytes& u16(std::uint32_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  WaveBytes& raw(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  WaveBytes& fill(std::size_t count, std::uint8_t value = 0) {
    bytes.insert(bytes.end(), count, value);
    return *this;
  }
  // "RIFF", size, "WAVE".
  WaveBytes& riff(std::uint32_t size = 36) { return id("RIFF").u32(size).id("WAVE"); }
  // identifier, the payload's size, the payload, and a pad byte when the
  // size is odd and pad is set.
  WaveBytes& chunk(std::string_view four, const Bytes& payload, bool pad = true) {
    id(four).u32(static_cast<std::uint32_t>(payload.size())).raw(payload);
    if (pad && payload.size() % 2 == 1) bytes.push_back(0xEE);
    return *this;
  }
  // identifier and a declared size, with no payload.
  WaveBytes& header(std::string_view four, std::uint32_t declaredSize) {
    return id(four).u32(declaredSize);
  }
  WaveBytes& fmt(const Bytes& block) { return chunk("fmt ", block); }
  // The first size bytes only; for files cut short.
  WaveBytes& truncate(std::size_t size) {
    if (size < bytes.size()) bytes.resize(size);
    return *this;
  }
};

// A 16-byte format block; extra bytes (cbSize and beyond) are appended.
inline Bytes formatBlock(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate,
                         std::uint32_t bits, std::size_t extra = 0) {
  const std::uint32_t align = bits / 8 * channels;
  WaveBytes b;
  b.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
  if (extra >= 2)
    b.u16(static_cast<std::uint32_t>(extra - 2)).fill(extra - 2, 0x5A);
  else
    b.fill(extra, 0x5A);
  return b.bytes;
}
inline Bytes pcm(std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                 std::size_t extra = 0) {
  return formatBlock(1, channels, rate, bits, extra);
}

// n sample bytes of a simple rising pattern, so that a shifted or truncated
// copy never compares equal.
inline Bytes samples(std::size_t n) {
  Bytes s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return s;
}

// The canonical file for these fields and data bytes. The header's 16-bit
// fields keep the low 16 bits of bits and channels, and the block alignment
// and byte rate wrap as the file format's field widths make them.
inline Bytes canonicalWave(std::uint32_t rate, std::uint32_t bits, std::uint32_t channels,
                           const Bytes& data) {
  const auto align = static_cast<std::uint16_t>((bits & 0xFFFF) / 8 * (channels & 0xFFFF));
  const auto size = static_cast<std::uint32_t>(data.size());
  WaveBytes b;
  b.id("RIFF").u32(size + 36).id("WAVE");
  b.id("fmt ").u32(16).u16(1).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
  b.id("data").u32(size).raw(data);
  return b.bytes;
}

// The canonical header for dataBytes of samples, written as file and the
// samples left to the file system: a sparse file of silence, as large as a
// test needs at no cost.
inline void writeSilentWave(const std::filesystem::path& file, std::uint32_t rate,
                            std::uint32_t bits, std::uint32_t channels, std::uint32_t dataBytes) {
  const auto align = static_cast<std::uint16_t>((bits & 0xFFFF) / 8 * (channels & 0xFFFF));
  WaveBytes b;
  b.id("RIFF").u32(dataBytes + 36).id("WAVE");
  b.id("fmt ").u32(16).u16(1).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
  b.id("data").u32(dataBytes);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.bytes.data()),
              static_cast<std::streamsize>(b.bytes.size()));
  }
  std::filesystem::resize_file(file, b.bytes.size() + dataBytes);
}

// The same sound with a "LIST" chunk between "fmt " and "data": a file that
// loads, but that a save rewrites in a different (canonical) form.
inline Bytes waveWithListChunk(std::uint32_t rate, std::uint32_t bits, std::uint32_t channels,
                               const Bytes& data) {
  const Bytes canonical = canonicalWave(rate, bits, channels, data);
  WaveBytes b;
  b.id("RIFF").u32(static_cast<std::uint32_t>(canonical.size() + 12 - 8));
  b.raw(Bytes(canonical.begin() + 8, canonical.begin() + 36));
  b.id("LIST").u32(4).id("INFO");
  b.raw(Bytes(canonical.begin() + 36, canonical.end()));
  return b.bytes;
}

}  // namespace wave_test
