// How a sampling-rate change is split into stages: the long sharp filter
// as an FFT low-pass (fft_lowpass.h) wherever the ratio allows, short
// polyphase filters for the rate change itself and for the halvings of a
// large fall, and the sharp filter as one polyphase stage for ratios near
// 1. DESIGN.md ("The rate chain") gives the cases, their bounds and why.
// Every stage is linear phase with no delay, so the chain stays aligned.
#pragma once

#include <cstdint>

#include "convert/filter_design.h"

struct StagePlan {
  std::uint64_t upFactor = 1;    // stage target rate / gcd
  std::uint64_t downFactor = 1;  // stage source rate / gcd
  FilterShape filter;
  // A sharp low-pass by fast convolution (fft_lowpass.h), keeping the rate
  // (downFactor 1) or halving it (downFactor 2); lowpassScale is the kept
  // band's share of the stage input's.
  bool fftLowpass = false;
  double lowpassScale = 1;
  // Its transforms in single precision (see planRateChange).
  bool singlePrecision = false;
};

// Up to 8 halvings (a ratio of 256), the sharp stage and its follower.
inline constexpr int kMaxRateStages = 10;

struct RatePlan {
  int stages = 0;  // 0 for equal rates
  StagePlan stage[kMaxRateStages];
};

// targetBits chooses the attenuation of every stage.
[[nodiscard]] RatePlan planRateChange(std::uint32_t sourceRate, std::uint32_t targetRate,
                                      std::uint32_t targetBits);
