#include "convert/rate_plan.h"

#include <numeric>

namespace {

RateStage makeStage(std::uint64_t from, std::uint64_t to, const FilterShape& filter) {
  const std::uint64_t divisor = std::gcd(from, to);
  return RateStage{to / divisor, from / divisor, filter};
}

}  // namespace

RatePlan planRateChange(std::uint32_t sourceRate, std::uint32_t targetRate,
                        std::uint32_t targetBits) {
  RatePlan plan;
  if (sourceRate == targetRate) return plan;
  const FilterShape sharp = filterShapeForBits(targetBits);
  const std::uint64_t in = sourceRate;
  const std::uint64_t out = targetRate;
  if (out * 2 > in * 5) {
    // Doubling: content ends at in / 2, its first image after doubling
    // starts at 3 in / 2; the second stage's lower Nyquist is in.
    FilterShape wide = sharp;
    wide.passEdge = 0.5;
    wide.stopEdge = 1.5;
    plan.stages = 2;
    plan.stage[0] = makeStage(in, 2 * in, sharp);
    plan.stage[1] = makeStage(2 * in, out, wide);
    return plan;
  }
  std::uint64_t rate = in;
  while (rate * 10 > out * 21 && plan.stages < kMaxRateStages - 1) {
    FilterShape wide = sharp;
    std::uint64_t next = rate / 2;
    if (rate % 2 != 0) {
      // An odd rate cannot be halved: bring it to out * 2^k, at most half
      // of it, from where it halves again.
      if (rate < 4 * out) break;
      next = 2 * out;
      while (next * 4 <= rate) next *= 2;
    }
    // A short filter: it keeps up to out / 2 and removes what would fold
    // below out / 2 at the next rate (from next - out / 2 up); its lower
    // Nyquist frequency is next / 2.
    const double half = static_cast<double>(next) / 2;
    wide.passEdge = static_cast<double>(out) / 2 / half;
    wide.stopEdge = (static_cast<double>(next) - static_cast<double>(out) / 2) / half;
    plan.stage[plan.stages++] = makeStage(rate, next, wide);
    rate = next;
  }
  plan.stage[plan.stages++] = makeStage(rate, out, sharp);
  return plan;
}
