#include "convert/rate_plan.h"

#include <algorithm>
#include <numeric>

#include "convert/precision.h"

namespace {

// Downsampling by less than this ratio (in percent) doubles with the sharp
// filter before the follower: measured, the follower's taps saved outweigh
// the larger inverse transform clearly at 1.088 (48000 -> 44100), about
// evenly at 1.10 and 1.15, and no longer from 1.2.
constexpr std::uint64_t kDoublingBelowPercent = 115;

PolyphaseStagePlan polyphaseStage(std::uint64_t from, std::uint64_t to, const FilterShape& filter) {
  const std::uint64_t divisor = std::gcd(from, to);
  return {{to / divisor, from / divisor}, filter};
}

}  // namespace

RatePlan planRateChange(std::uint32_t sourceRate, std::uint32_t targetRate,
                        std::uint32_t targetBits) {
  RatePlan plan;
  if (sourceRate == targetRate) return plan;
  // 8-bit targets take the 16-bit design wherever the sharp filter runs by
  // FFT, whose cost grows little with the filter's length. The transforms
  // run in single precision (twice the lanes per vector) wherever the chain
  // computes in float, and for 8-bit targets always: their rounding stays
  // under the floor 8- and 16-bit targets ask for (DESIGN.md).
  const bool single = targetBits <= 8 || computesInFloat(sourceRate, targetRate, targetBits);
  const FilterShape sharp = filterShapeForBits(targetBits <= 8 ? 16 : targetBits);
  const std::uint64_t in = sourceRate;
  const std::uint64_t out = targetRate;
  if (out * 100 >= in * 108) {
    // Doubling with the sharp filter as an FFT low-pass; then, unless that
    // is the target, the rest with a short filter: content ends at in / 2,
    // its first image after doubling starts at 3 in / 2, and that stage's
    // lower Nyquist frequency is in (out is above 2 in) or out / 2.
    plan.stage[plan.stages++] = LowpassStagePlan{{2, 1}, sharp, 0.5, single};
    if (out == 2 * in) return plan;
    FilterShape wide = sharp;
    const double lowNyquist = std::min(static_cast<double>(in), static_cast<double>(out) / 2);
    wide.passEdge = static_cast<double>(in) / 2 / lowNyquist;
    wide.stopEdge = 1.5 * static_cast<double>(in) / lowNyquist;
    plan.stage[plan.stages++] = polyphaseStage(2 * in, out, wide);
    return plan;
  }
  std::uint64_t rate = in;
  while (rate > 3 * out && plan.stages < kMaxRateStages - 1) {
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
    plan.stage[plan.stages++] = polyphaseStage(rate, next, wide);
    rate = next;
  }
  if (rate == 2 * out) {
    plan.stage[plan.stages++] = LowpassStagePlan{{1, 2}, sharp, 0.5, single};
    return plan;
  }
  if (rate * 100 >= out * 108 && rate * 100 < out * kDoublingBelowPercent) {
    // Near the target the follower's transition (below) is narrow: its
    // first image lies at rate - out / 2, close above out / 2, and it
    // would need nine or ten times the taps of a follower from twice the
    // rate (48000 -> 44100). The sharp filter then doubles the rate
    // instead, at the cost of an inverse transform of twice the size, and
    // the follower starts from 2 rate, where its transition is wide.
    plan.stage[plan.stages++] = LowpassStagePlan{
        {2, 1}, sharp, static_cast<double>(out) / (2 * static_cast<double>(rate)), single};
    FilterShape wide = sharp;
    wide.passEdge = std::max(sharp.passEdge, 0.95);
    wide.stopEdge = (2 * static_cast<double>(rate) - static_cast<double>(out) / 2) /
                    (static_cast<double>(out) / 2);
    plan.stage[plan.stages++] = polyphaseStage(2 * rate, out, wide);
    return plan;
  }
  if (rate * 100 >= out * 108) {
    plan.stage[plan.stages++] = LowpassStagePlan{
        {1, 1}, sharp, static_cast<double>(out) / static_cast<double>(rate), single};
    // The band above out / 2 is gone; what remains to keep out is the
    // folding of the rate change itself, from rate - out / 2 up. It needs
    // to be flat only as far as the sharp filter is (0.95 of out / 2, past
    // which that one's transition falls anyway): a wider transition than
    // up to out / 2, a quarter fewer taps at 48000 -> 44100.
    FilterShape wide = sharp;
    wide.passEdge = std::max(sharp.passEdge, 0.95);
    wide.stopEdge =
        (static_cast<double>(rate) - static_cast<double>(out) / 2) / (static_cast<double>(out) / 2);
    plan.stage[plan.stages++] = polyphaseStage(rate, out, wide);
    return plan;
  }
  // Near 1 the sharp filter runs as a polyphase filter, whose cost grows
  // with its length: there each depth keeps its own design.
  plan.stage[plan.stages++] = polyphaseStage(rate, out, filterShapeForBits(targetBits));
  return plan;
}
