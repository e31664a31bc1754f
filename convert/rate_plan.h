// How a sampling-rate change is split into stages. The sharp filter
// (transition from 0.945 to 1.0 of the lower Nyquist frequency) is long, so
// wherever it can it runs as an FFT low-pass (fft_lowpass.h), and the rate
// change itself then needs only a short filter:
//  - upsampling by 1.08 or more: the FFT low-pass doubles the rate, then a
//    short filter, whose transition spans from the signal's top (in / 2) to
//    its first image (3 in / 2), reaches the target (unless it is double);
//  - downsampling by more than 3: the rate is first halved (while it is
//    even; an odd rate is first brought to the target times a power of two)
//    with short filters that only remove what each halving would fold into
//    the band the target keeps, so the sharp filter never runs at more than
//    three times the target however large the ratio;
//  - downsampling by 1.08 or more: the FFT low-pass at the rate reached,
//    then a short filter to the target, whose transition spans from out / 2
//    to the first frequency that would fold below it; for exactly 2 the
//    low-pass keeps every other output instead;
//  - ratios nearer 1 (44100 -> 44101): the sharp filter as a polyphase
//    resampler, in one stage, since a short filter could not follow it.
// Every stage is linear phase with no delay, so the chain stays aligned.
#pragma once

#include <cstdint>

#include "convert/filter_design.h"

struct RateStage {
  std::uint64_t upFactor = 1;    // stage target rate / gcd
  std::uint64_t downFactor = 1;  // stage source rate / gcd
  FilterShape filter;
  // A sharp low-pass by fast convolution (fft_lowpass.h), keeping the rate
  // (downFactor 1) or halving it (downFactor 2); lowpassScale is the kept
  // band's share of the stage input's.
  bool fftLowpass = false;
  double lowpassScale = 1;
  // Its transforms in single precision (8-bit targets).
  bool singlePrecision = false;
};

// Beyond this downsampling ratio the filter spans thousands of taps per
// output, and float sums over that many drift towards the 16-bit floor
// (about -139 dB at 1/256), so such changes compute in double, their FFT
// low-pass included.
inline constexpr std::uint64_t kLargestFloatDecimation = 8;

// Up to 8 halvings (a ratio of 256), the sharp stage and its follower.
inline constexpr int kMaxRateStages = 10;

struct RatePlan {
  int stages = 0;  // 0 for equal rates
  RateStage stage[kMaxRateStages];
};

// targetBits chooses the attenuation of every stage.
[[nodiscard]] RatePlan planRateChange(std::uint32_t sourceRate, std::uint32_t targetRate,
                                      std::uint32_t targetBits);
