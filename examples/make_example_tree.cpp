// Writes a small tree of synthesised WAV files for trying the program out:
// a few tones in different formats, one in a subdirectory, and one file that
// only pretends to be a WAV file, so every kind of progress line shows.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "sound/sound_format.h"
#include "sound/wave_writer_impl.h"

namespace {

// A sine of the given frequency, half a second long, in every channel: the
// samples as a WAV data chunk holds them.
std::vector<std::uint8_t> makeTone(const SoundFormat& format, double frequency) {
  const std::uint32_t frames = format.samplingRate / 2;
  const std::uint32_t bytesPerSample = format.bits / 8;
  std::vector<std::uint8_t> wave(std::size_t{frames} * format.channels * bytesPerSample);
  const double fullScale = std::ldexp(1.0, static_cast<int>(format.bits) - 1) - 1.0;
  std::uint8_t* out = wave.data();
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double phase = 2.0 * std::numbers::pi * frequency * i / format.samplingRate;
    const auto value = static_cast<std::int32_t>(std::lround(0.5 * fullScale * std::sin(phase)));
    for (std::uint32_t c = 0; c < format.channels; ++c) {
      // 8-bit samples are unsigned around 128; wider ones signed little-endian.
      const auto stored = format.bits == 8 ? static_cast<std::uint32_t>(value + 128)
                                           : static_cast<std::uint32_t>(value);
      for (std::uint32_t b = 0; b < bytesPerSample; ++b) *out++ = (stored >> (8 * b)) & 0xFF;
    }
  }
  return wave;
}

bool writeTone(const std::filesystem::path& path, const SoundFormat& format, double frequency) {
  const std::vector<std::uint8_t> wave = makeTone(format, frequency);
  const auto header = wave_detail::canonicalHeader(format, static_cast<std::uint32_t>(wave.size()));
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  bool good = file != nullptr &&
              std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
              std::fwrite(wave.data(), 1, wave.size(), file) == wave.size();
  if (file != nullptr && std::fclose(file) != 0) good = false;
  if (!good) std::perror(path.string().c_str());
  return good;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example_tree <directory>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::error_code error;
  std::filesystem::create_directories(root / "voices", error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", root.string().c_str(), error.message().c_str());
    return 1;
  }
  bool ok = writeTone(root / "a440-44100-16-stereo.wav", {44100, 16, 2}, 440.0);
  ok = writeTone(root / "a880-22050-8-stereo.wav", {22050, 8, 2}, 880.0) && ok;
  ok = writeTone(root / "e660-48000-24-mono.wav", {48000, 24, 1}, 660.0) && ok;
  ok = writeTone(root / "voices" / "c262-8000-16-mono.wav", {8000, 16, 1}, 261.6) && ok;
  if (std::FILE* fake = std::fopen((root / "notes.wav").string().c_str(), "wb")) {
    std::fputs("not a sound, just text\n", fake);
    ok = std::fclose(fake) == 0 && ok;
  }
  return ok ? 0 : 1;
}
