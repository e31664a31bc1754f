// How a sampling-rate change is split into resampler stages. The sharp
// filter (transition from 0.945 to 1.0 of the lower Nyquist frequency) costs
// taps in proportion to the rate it runs at, so:
//  - a large upsampling (target above 2.5 times the source) first doubles
//    the rate with the sharp filter, then reaches the target with a short
//    filter whose transition spans from the signal's top to the first image;
//  - a large downsampling halves the rate, as long as the rate is even and
//    above 2.1 times the target, each time with a short filter that only
//    keeps what the halving folds out of the band the target keeps, then
//    applies the sharp filter at the last of those rates, so the sharp
//    filter's length (and the window it needs) stays that of a ratio near 2
//    however large the ratio; an odd source rate at least 4 times the
//    target is first brought, with a short filter, to the target times a
//    power of two, which halves from there;
//  - everything else is one stage.
// Every stage is linear phase with no delay, so the chain stays aligned.
#pragma once

#include <cstdint>

#include "convert/filter_design.h"

struct RateStage {
  std::uint64_t upFactor = 1;    // stage target rate / gcd
  std::uint64_t downFactor = 1;  // stage source rate / gcd
  FilterShape filter;
};

// Up to 8 halvings (a ratio of 256) and the sharp stage.
inline constexpr int kMaxRateStages = 9;

struct RatePlan {
  int stages = 0;  // 0 for equal rates
  RateStage stage[kMaxRateStages];
};

// targetBits chooses the attenuation of every stage.
[[nodiscard]] RatePlan planRateChange(std::uint32_t sourceRate, std::uint32_t targetRate,
                                      std::uint32_t targetBits);
