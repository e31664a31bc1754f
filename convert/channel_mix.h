// Channel-count changes, in the default WAV channel order (FL FR FC LFE BL
// BR SL SR, as far as there are channels):
//   same count  unchanged
//   1 -> N      the mono signal at full level in every channel
//   N -> 1      the mean of all channels
//   N -> 2      (N = 3..8) L = FL + g FC + g BL + g SL, R likewise with the
//               right side, g = -3 dB, LFE left out, both scaled by the
//               larger sum of gains so full-scale input cannot clip
//   2 -> N      (N = 3..8) L and R into FL and FR, the other channels silent
// Reducing counts is a mix computed before resampling; increasing counts
// only routes planes after it (no arithmetic), so the resampler always runs
// the smaller number of channels.
#pragma once

#include <cstdint>

inline constexpr int kMaxChannels = 8;

struct ChannelRoute {
  int sourceChannels = 0;
  int targetChannels = 0;
  int planes = 0;      // channels between the mix and the routing: the smaller count
  bool mixes = false;  // planes are computed from the source by `gains` (every reducing change)
  double gains[kMaxChannels][kMaxChannels] = {};  // [plane][source channel]
  // For each target channel, the plane it reads, or `planes` for silence.
  int planeOfTarget[kMaxChannels] = {};
};

// False for a pair of counts this converter does not handle.
[[nodiscard]] bool planChannelRoute(ChannelRoute& route, std::uint32_t sourceChannels,
                                    std::uint32_t targetChannels);

// Computes route.planes planes of `frames` samples from the source planes.
template <typename T>
void mixChannels(const ChannelRoute& route, const T* const* source, std::int64_t frames,
                 T* const* planes);
