// The run's options, filled once from the command line and then only read.
#pragma once

#include <cstdint>
#include <string>

#include "sound/sound_format.h"

constexpr std::uint32_t OPT_LAYERED = 1u << 0;  // walk subdirectories too

struct ConvertOptions {
  SoundFormat target{22050, 8, 2};
  std::string srcDir = ".";
  std::string destDir;  // empty until given; the run needs one
  std::string pattern = "*.wav";
  std::uint32_t flags = 0;
};
