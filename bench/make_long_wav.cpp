// Writes one long PCM WAV file for the whole-run benchmark's large jobs
// (hundreds of MB to 2 GB): two tones and a little noise, generated and
// written block by block so that the generator itself needs little memory.
// Written with a plain 44-byte header, not by pelmora.
//
//   make_long_wav FILE RATE BITS CHANNELS SECONDS [SEED]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

void put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
}

// A sine by the two-term recurrence s[n] = 2 cos(w) s[n-1] - s[n-2]: one
// multiply per sample instead of a call to sin.
struct Oscillator {
  double coefficient = 0;
  double previous = 0;
  double current = 0;

  Oscillator(double frequency, double rate, double phase) {
    const double w = 2 * std::numbers::pi * frequency / rate;
    coefficient = 2 * std::cos(w);
    previous = std::sin(phase - w);
    current = std::sin(phase);
  }
  double next() {
    const double out = current;
    const double following = coefficient * current - previous;
    previous = current;
    current = following;
    return out;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "usage: make_long_wav FILE RATE BITS CHANNELS SECONDS [SEED]\n");
    return 2;
  }
  const auto rate = static_cast<std::uint32_t>(std::atoi(argv[2]));
  const auto bits = static_cast<std::uint32_t>(std::atoi(argv[3]));
  const auto channels = static_cast<std::uint32_t>(std::atoi(argv[4]));
  const std::uint64_t frames = static_cast<std::uint64_t>(std::atof(argv[5]) * rate);
  const std::uint32_t seed = argc == 7 ? static_cast<std::uint32_t>(std::atoi(argv[6])) : 1;
  const std::uint32_t width = bits / 8;
  const std::uint64_t dataSize = frames * channels * width;
  if (width < 1 || width > 4 || channels < 1 || channels > 8 || dataSize > 0xFFFFFFFFull - 36) {
    std::fprintf(stderr, "make_long_wav: unsupported format or too long\n");
    return 2;
  }

  std::vector<std::uint8_t> block;
  block.reserve(1 << 20);
  for (char c : {'R', 'I', 'F', 'F'}) block.push_back(static_cast<std::uint8_t>(c));
  put(block, static_cast<std::uint32_t>(36 + dataSize), 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
    block.push_back(static_cast<std::uint8_t>(c));
  put(block, 16, 4);
  put(block, 1, 2);
  put(block, channels, 2);
  put(block, rate, 4);
  put(block, rate * channels * width, 4);
  put(block, channels * width, 2);
  put(block, bits, 2);
  for (char c : {'d', 'a', 't', 'a'}) block.push_back(static_cast<std::uint8_t>(c));
  put(block, static_cast<std::uint32_t>(dataSize), 4);

  std::ofstream out(argv[1], std::ios::binary);
  Oscillator low(440.0 + seed, rate, 0.0);
  Oscillator high(3100.0 + 7 * seed, rate, 1.0);
  std::uint32_t noise = 2463534242u + seed;
  const double full = std::ldexp(1.0, static_cast<int>(bits) - 1);
  for (std::uint64_t n = 0; n < frames; ++n) {
    const double tone = 0.3 * low.next() + 0.2 * high.next();
    for (std::uint32_t c = 0; c < channels; ++c) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const double x = tone + 0.01 * (static_cast<double>(noise) / 4294967296.0 - 0.5);
      auto v = static_cast<std::int32_t>(std::clamp(std::nearbyint(x * full), -full, full - 1));
      if (bits == 8) v += 128;
      put(block, static_cast<std::uint32_t>(v), static_cast<int>(width));
    }
    if (block.size() >= (1u << 20) - 64) {
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  out.write(reinterpret_cast<const char*>(block.data()),
            static_cast<std::streamsize>(block.size()));
  if (!out) {
    std::fprintf(stderr, "make_long_wav: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
