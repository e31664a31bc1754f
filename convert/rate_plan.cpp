#include "convert/rate_plan.h"

#include <numeric>

namespace {

RateStage makeStage(std::uint64_t from, std::uint64_t to, const FilterSpec& filter) {
  const std::uint64_t divisor = std::gcd(from, to);
  return RateStage{to / divisor, from / divisor, filter};
}

}  // namespace

RatePlan planRateChange(std::uint32_t sourceRate, std::uint32_t targetRate,
                        std::uint32_t targetBits) {
  RatePlan plan;
  if (sourceRate == targetRate) return plan;
  const FilterSpec sharp = filterSpecForBits(targetBits);
  const std::uint64_t in = sourceRate;
  const std::uint64_t out = targetRate;
  if (out * 2 > in * 5) {
    // Doubling: content ends at in / 2, its first image after doubling
    // starts at 3 in / 2; the second stage's lower Nyquist is in.
    FilterSpec wide = sharp;
    wide.passEdge = 0.5;
    wide.stopEdge = 1.5;
    plan.stages = 2;
    plan.stage[0] = makeStage(in, 2 * in, sharp);
    plan.stage[1] = makeStage(2 * in, out, wide);
    return plan;
  }
  std::uint64_t rate = in;
  while (rate % 2 == 0 && rate * 10 > out * 21 && plan.stages < kMaxRateStages - 1) {
    // Halving: the target keeps up to out / 2; after halving, what lies
    // above rate / 2 - out / 2 would fold below out / 2. This stage's lower
    // Nyquist frequency is rate / 4.
    FilterSpec wide = sharp;
    const double quarter = static_cast<double>(rate) / 4;
    wide.passEdge = static_cast<double>(out) / 2 / quarter;
    wide.stopEdge = (static_cast<double>(rate) / 2 - static_cast<double>(out) / 2) / quarter;
    plan.stage[plan.stages++] = makeStage(rate, rate / 2, wide);
    rate /= 2;
  }
  plan.stage[plan.stages++] = makeStage(rate, out, sharp);
  return plan;
}
