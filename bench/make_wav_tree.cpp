// Writes a tree of mixed PCM WAV files for the whole-run benchmark: rates
// from 8000 to 96000 Hz, 8/16/24 bits, mono and stereo, one to four seconds
// each (or to LONGEST), spread over nested folders. The files are written
// here with a plain 44-byte header rather than by pelmora, so the benchmark's input does not
// depend on the program under test. Names carry the format:
// clip<N>-<rate>-<bits>-<channels>.wav.
//
//   make_wav_tree DIR [COUNT [LONGEST [PER_FOLDER]]]
//
// LONGEST is in seconds, default 4: from 1 on, each file lasts a whole number
// of seconds up to it; below 1 (many small files), between a quarter of it
// and it. With PER_FOLDER the files go into flat folders d000, d001, ... of
// that many files each instead of the nested ones.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::vector<std::uint8_t> makeWave(std::uint32_t rate, std::uint32_t bits, std::uint32_t channels,
                                   std::uint32_t frames, std::mt19937& random) {
  const std::uint32_t width = bits / 8;
  const std::uint32_t dataSize = frames * channels * width;
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataSize);
  for (char c : std::string("RIFF")) out.push_back(static_cast<std::uint8_t>(c));
  put32(out, 36 + dataSize);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, channels);
  put32(out, rate);
  put32(out, rate * channels * width);
  put16(out, channels * width);
  put16(out, bits);
  for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
  put32(out, dataSize);

  // Two tones below 4 kHz (inside every rate's band) and a little noise.
  std::uniform_real_distribution<double> pick(100.0, 3900.0);
  std::normal_distribution<double> noise(0.0, 0.01);
  const double f1 = pick(random);
  const double f2 = pick(random);
  const double full = std::ldexp(1.0, static_cast<int>(bits) - 1);
  for (std::uint32_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    for (std::uint32_t c = 0; c < channels; ++c) {
      const double x = 0.3 * std::sin(2 * std::numbers::pi * f1 * t + c) +
                       0.2 * std::sin(2 * std::numbers::pi * f2 * t) + noise(random);
      auto v = static_cast<std::int32_t>(std::clamp(std::nearbyint(x * full), -full, full - 1));
      if (bits == 8) v += 128;
      const auto u = static_cast<std::uint32_t>(v);
      for (std::uint32_t b = 0; b < width; ++b)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: make_wav_tree DIR [COUNT [LONGEST [PER_FOLDER]]]\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const int count = argc >= 3 ? std::atoi(argv[2]) : 300;
  const double longestSeconds = argc >= 4 ? std::atof(argv[3]) : 4;
  const auto longest = static_cast<std::uint32_t>(std::max(1.0, longestSeconds));
  const int perFolder = argc == 5 ? std::max(1, std::atoi(argv[4])) : 0;
  const std::uint32_t rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
  const std::uint32_t depths[] = {8, 16, 24};
  std::mt19937 random(2026);
  std::uniform_int_distribution<std::uint32_t> seconds(1, longest);
  std::uniform_real_distribution<double> fraction(longestSeconds / 4, longestSeconds);
  for (int i = 0; i < count; ++i) {
    const std::uint32_t rate = rates[static_cast<std::size_t>(i) % std::size(rates)];
    const std::uint32_t bits = depths[static_cast<std::size_t>(i / 9) % std::size(depths)];
    const std::uint32_t channels = 1 + static_cast<std::uint32_t>(i / 27) % 2;
    // Three levels of folders, so that the walk has a tree to mirror.
    std::filesystem::path dir = root / ("set" + std::to_string(i % 4)) /
                                ("take" + std::to_string(i % 7)) / (i % 3 == 0 ? "deep" : "");
    if (perFolder > 0) {
      char name[16];
      std::snprintf(name, sizeof name, "d%03d", i / perFolder);
      dir = root / name;
    }
    std::filesystem::create_directories(dir);
    const auto frames = longestSeconds >= 1
                            ? rate * seconds(random)
                            : std::max(1u, static_cast<std::uint32_t>(rate * fraction(random)));
    const std::vector<std::uint8_t> wave = makeWave(rate, bits, channels, frames, random);
    // The format in the name lets the benchmark pick groups by pattern.
    const std::filesystem::path file =
        dir / ("clip" + std::to_string(i) + "-" + std::to_string(rate) + "-" +
               std::to_string(bits) + "-" + std::to_string(channels) + ".wav");
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(wave.data()),
              static_cast<std::streamsize>(wave.size()));
    if (!out) {
      std::fprintf(stderr, "make_wav_tree: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
