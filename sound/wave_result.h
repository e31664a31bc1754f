// Result codes of a file's reading, conversion and save and the texts the progress
// report shows for them and for formats. Codes travel upward unchanged; only
// the walk turns them into text.
#pragma once

#include <cstdint>
#include <string>

#include "sound/sound_format.h"

enum WaveResult : int {
  WR_OKAY = 0,
  WR_FILE_OPEN_ERROR = 1,
  WR_IO_ERROR = 2,
  WR_LENGTH_ERROR = 3,
  WR_BAD_WAVE_FORMAT = 4,
  WR_OUT_OF_MEMORY = 5,
  WR_NOT_RIFF_FORMAT = 6,
  WR_NOT_WAVE_FORMAT = 7,
  WR_NOT_PCM = 8,
  WR_INVALID_FMT_CHUNK = 9,
  WR_FMT_CHUNK_LENGTH_ERROR = 10,
  WR_ACM_OPEN_ERROR = 11,
  WR_ACM_PREPARATION_ERROR = 12,
  WR_ACM_CONVERT_ERROR = 13,
};

// "Okay" for 0, "Error [<message>]" for 1..13, "Error [Unknown]" otherwise.
[[nodiscard]] std::string resultText(int code);

// "Monaural", "Stereo" or "Unknown".
[[nodiscard]] std::string channelName(std::uint32_t channels);

// "<22050Hz 8bits Stereo>": numbers unsigned, no grouping.
[[nodiscard]] std::string describeFormat(const SoundFormat& format);
