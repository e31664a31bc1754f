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
  if (in % 2 == 0 && in * 10 > out * 21) {
    // Halving: the target keeps up to out / 2; after halving, what lies
    // above in / 2 - out / 2 would fold below out / 2. The first stage's
    // lower Nyquist is in / 4.
    FilterSpec wide = sharp;
    const double quarter = static_cast<double>(in) / 4;
    wide.passEdge = static_cast<double>(out) / 2 / quarter;
    wide.stopEdge = (static_cast<double>(in) / 2 - static_cast<double>(out) / 2) / quarter;
    plan.stages = 2;
    plan.stage[0] = makeStage(in, in / 2, wide);
    plan.stage[1] = makeStage(in / 2, out, sharp);
    return plan;
  }
  plan.stages = 1;
  plan.stage[0] = makeStage(in, out, sharp);
  return plan;
}
