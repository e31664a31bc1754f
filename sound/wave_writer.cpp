#include "sound/wave_data.h"

WaveResult WaveData::save(const std::string&) const {
  return WR_FILE_OPEN_ERROR;
}
