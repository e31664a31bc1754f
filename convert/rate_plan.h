// How a sampling-rate change is split into stages: the long sharp filter
// as an FFT low-pass (fft_lowpass.h) wherever the ratio allows, short
// polyphase filters for the rate change itself and for the halvings of a
// large fall, and the sharp filter as one polyphase stage for ratios near
// 1. DESIGN.md ("The rate chain") gives the cases, their bounds and why.
// Every stage is linear phase with no delay, so the chain stays aligned.
#pragma once

#include <cstdint>
#include <variant>

#include "convert/filter_design.h"

// The rate a stage changes by: upFactor / downFactor, in lowest terms.
struct StageRatio {
  std::uint64_t upFactor = 1;    // stage target rate / gcd
  std::uint64_t downFactor = 1;  // stage source rate / gcd
};

// A polyphase filter (resampler.h): the rate change itself, or a halving
// of a large fall, at any ratio.
struct PolyphaseStagePlan {
  StageRatio ratio;
  FilterShape filter;
};

// A sharp low-pass by fast convolution (fft_lowpass.h) that keeps the rate,
// halves it or doubles it.
struct LowpassStagePlan {
  StageRatio ratio;  // 1/1, 1/2 or 2/1
  FilterShape filter;
  double keptShare = 1;          // the kept band's share of the stage input's
  bool singlePrecision = false;  // its transforms in float (see planRateChange)
};

// One stage, as the kind of filter that runs it.
using StagePlan = std::variant<PolyphaseStagePlan, LowpassStagePlan>;

// The ratio of a stage of either kind.
[[nodiscard]] inline StageRatio stageRatio(const StagePlan& stage) {
  return std::visit([](const auto& plan) { return plan.ratio; }, stage);
}

// Up to 8 halvings (a ratio of 256), the sharp stage and its follower.
inline constexpr int kMaxRateStages = 10;

struct RatePlan {
  int stages = 0;  // 0 for equal rates
  StagePlan stage[kMaxRateStages];
};

// targetBits chooses the attenuation of every stage.
[[nodiscard]] RatePlan planRateChange(std::uint32_t sourceRate, std::uint32_t targetRate,
                                      std::uint32_t targetBits);
