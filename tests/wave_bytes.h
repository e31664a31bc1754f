// Builds WAV file images for the tests: the canonical 44-byte-header form
// the program writes, and a variant with an extra chunk that it does not.
#pragma once

#include <cstdint>
#include <string>

inline void appendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// samples holds the data chunk's bytes as they are to appear in the file.
inline std::string canonicalWave(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
                                 const std::string& samples) {
  const auto blockAlign = static_cast<std::uint16_t>(bits / 8 * channels);
  std::string out = "RIFF";
  appendLittleEndian(out, static_cast<std::uint32_t>(samples.size() + 36), 4);
  out += "WAVEfmt ";
  appendLittleEndian(out, 16, 4);
  appendLittleEndian(out, 1, 2);
  appendLittleEndian(out, channels, 2);
  appendLittleEndian(out, rate, 4);
  appendLittleEndian(out, rate * blockAlign, 4);
  appendLittleEndian(out, blockAlign, 2);
  appendLittleEndian(out, bits, 2);
  out += "data";
  appendLittleEndian(out, static_cast<std::uint32_t>(samples.size()), 4);
  return out + samples;
}

// The same sound with a "LIST" chunk between "fmt " and "data": a file that
// loads, but that a save rewrites in a different (canonical) form.
inline std::string waveWithListChunk(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
                                     const std::string& samples) {
  const std::string canonical = canonicalWave(rate, bits, channels, samples);
  const std::string list = std::string("LIST") + std::string("\x04\0\0\0", 4) + "INFO";
  std::string out = canonical.substr(0, 36) + list + canonical.substr(36);
  const auto riffSize = static_cast<std::uint32_t>(out.size() - 8);
  std::string size;
  appendLittleEndian(size, riffSize, 4);
  return out.replace(4, 4, size);
}

// n bytes of a simple rising pattern, so that a shifted or truncated copy
// never compares equal.
inline std::string sampleBytes(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(i * 7 + 3));
  return out;
}
