/*
 * Builds the progress report's texts for result codes and sample formats, by table lookup for
 * codes and by joining numbers with channelName's word for formats, with no state kept between
 * calls.
 */
#include "sound/wave_result.h"

#include <array>
#include <string_view>

namespace {

// Indexed by code; entry 0 is never shown in brackets.
constexpr std::array<std::string_view, 14> kMessages = {
    "",
    "File open error",
    "IO error",
    "Length error",
    "Bad wave format",
    "Out of memory",
    "Not RIFF format",
    "Not WAVE format",
    "Not PCM",
    "Invalid fmt chunk",
    "fmt chunk length error",
    "ACM open error",
    "ACM preparation error",
    "ACM convert error",
};

}  // namespace

std::string resultText(int code) {
  if (code == WR_OKAY) return "Okay";
  // The table's size bounds the lookup, so a new code needs its message at the matching index: 13
  // gives "Error [ACM convert error]", while 14 and -1 both give "Error [Unknown]".
  const bool known = code > 0 && code < static_cast<int>(kMessages.size());
  const std::string_view message = known ? kMessages[static_cast<std::size_t>(code)] : "Unknown";
  std::string text = "Error [";
  text += message;
  text += "]";
  return text;
}

std::string channelName(std::uint32_t channels) {
  switch (channels) {
    case 1:
      return "Monaural";
    case 2:
      return "Stereo";
    default:
      return "Unknown";
  }
}

std::string describeFormat(const SoundFormat& format) {
  std::string text = "<";
  text += std::to_string(format.samplingRate);
  text += "Hz ";
  text += std::to_string(format.bits);
  text += "bits ";
  text += channelName(format.channels);
  text += ">";
  return text;
}
