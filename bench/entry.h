// One contestant of the benchmark: pelmora's converter or a peer library
// wrapped in the pre- and post-steps that make it do the same whole job.
// Each entry offers the job the program really does (WAV-layout bytes in,
// WAV-layout bytes out, timed) and a pure rate change at the best
// resolution it supports, which the quality measurements drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound_format.h"

struct ConversionJob {
  SoundFormat source{};
  SoundFormat target{};
  const std::uint8_t* bytes = nullptr;  // interleaved, WAV layout
  std::size_t frames = 0;
};

// A plain record rather than an interface: every entry is the same few
// fields and two function pointers, so the list of entries is a vector of
// values and adding a peer means writing one make function.
struct Entry {
  std::string name;
  // How the rate change of resample is carried, for the report.
  std::string resolution;
  // Whatever the adapter needs to tell its variants apart (soxr's recipe).
  int variant = 0;
  // Does the whole job into output. Returns the seconds the job took, timed
  // around everything the program itself would do (setup, pre-step, rate
  // change, post-step, output allocation), or a negative value on failure.
  double (*convert)(const Entry& entry, const ConversionJob& job,
                    std::vector<std::uint8_t>& output) = nullptr;
  // Changes the rate of a mono signal in [-1, 1) with the filter the entry
  // would use for a target of targetBits, but without requantising to that
  // depth; false when unsupported. The peers have one filter whatever the
  // depth; pelmora chooses its filter by the target's depth.
  bool (*resample)(const Entry& entry, const std::vector<double>& input, std::uint32_t inputRate,
                   std::uint32_t outputRate, std::uint32_t targetBits,
                   std::vector<double>& output) = nullptr;
};

[[nodiscard]] Entry makePelmoraEntry();
// veryHigh selects SOXR_VHQ instead of SOXR_HQ.
[[nodiscard]] Entry makeSoxrEntry(bool veryHigh);
[[nodiscard]] Entry makeSamplerateEntry();
[[nodiscard]] Entry makeSpeexEntry();
