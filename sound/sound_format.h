// The format triple shared by the whole program: the target format of a run,
// the current format of a sound record, and what a progress line describes.
// It is the converter's own PCM format, so a record's format goes to the
// converter as it is. Nothing here checks ranges, because the command line
// stores its numbers as read.
#pragma once

#include "convert/pcm_format.h"

using SoundFormat = PcmFormat;
