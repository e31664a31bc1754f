// The tests' whole-file record (tests/oracle) holding given bytes, for the
// tests that call its operations directly rather than through a file.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/oracle/wave_oracle.h"

namespace wave_test {

// The bytes in a buffer of exactly their size (one byte when there are
// none), so that the sanitizer build catches any read past them.
inline WaveData recordOf(const SoundFormat& format, const std::vector<std::uint8_t>& bytes) {
  WaveData wave;
  wave.format = format;
  wave.dataSize = static_cast<std::uint32_t>(bytes.size());
  wave.data.reset(new std::uint8_t[bytes.empty() ? 1 : bytes.size()]);
  if (!bytes.empty()) std::memcpy(wave.data.get(), bytes.data(), bytes.size());
  return wave;
}

}  // namespace wave_test
