// How a sampling-rate change is split into resampler stages. The sharp
// filter (transition from 0.945 to 1.0 of the lower Nyquist frequency) costs
// taps in proportion to the rate it runs at, so:
//  - a large upsampling (target above 2.5 times the source) first doubles
//    the rate with the sharp filter, then reaches the target with a short
//    filter whose transition spans from the signal's top to the first image;
//  - a large downsampling (source above 2.1 times the target, source rate
//    even) first halves the rate with a short filter that only keeps the
//    images of the halving out of the band the target keeps, then applies the
//    sharp filter at half the source rate;
//  - everything else is one stage.
// Every stage is linear phase with no delay, so the chain stays aligned.
#pragma once

#include <cstdint>

#include "convert/filter_design.h"

struct RateStage {
  std::uint64_t upFactor = 1;    // stage target rate / gcd
  std::uint64_t downFactor = 1;  // stage source rate / gcd
  FilterSpec filter;
};

struct RatePlan {
  int stages = 0;  // 0 (equal rates), 1 or 2
  RateStage stage[2];
};

// targetBits chooses the attenuation of every stage.
[[nodiscard]] RatePlan planRateChange(std::uint32_t sourceRate, std::uint32_t targetRate,
                                      std::uint32_t targetBits);
