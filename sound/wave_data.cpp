/*
 * Empties the record and frees its samples, which convert does only after succeeding.
 */
#include "sound/wave_data.h"

void WaveData::reset() {
  format = SoundFormat{};
  dataSize = 0;
  data.reset();
}
