#include "sound/wave_data.h"

WaveResult WaveData::load(const std::string&) {
  return WR_FILE_OPEN_ERROR;
}

WaveResult WaveData::loadFromMemory(const std::uint8_t*, std::size_t) {
  return WR_LENGTH_ERROR;
}
