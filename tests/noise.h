// The tests' one source of noise: a fixed pseudo-random sequence, the same
// for the same seed on every platform and standard library (the standard
// distributions are not), so that a failure seen once is seen again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A 32-bit linear congruential generator. Its low bits repeat with short
// periods, so each draw takes the high ones.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}

  // The next state, all 32 bits.
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_;
  }
  // The next state's top byte.
  std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 24); }
  // The next state's top 24 bits, uniform in [-1, 1) in steps of 2^-23.
  double uniform() { return static_cast<double>(next() >> 8) / 8388608.0 - 1.0; }

 private:
  std::uint32_t state_;
};

// count bytes of noise, each the top byte of a draw.
inline std::vector<std::uint8_t> noiseBytes(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(count);
  Noise noise(seed);
  for (std::uint8_t& b : bytes) b = noise.byte();
  return bytes;
}
