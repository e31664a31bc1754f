#include "sound/file_conversion_plan.h"

#include <algorithm>

#include "convert/pcm_conversion.h"
#include "sound/wave_fields.h"

namespace {

// The converter's slices a piece's first read asks for past its span.
constexpr std::uint64_t kReachSlices = 4;

int failureRank(WaveResult result) {
  switch (result) {
    case WR_OKAY:
      return 0;
    case WR_ACM_CONVERT_ERROR:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

FilePlan planFileConversion(const FilePlanInputs& in, const FileConversionLimits& limits) {
  FilePlan plan;
  const bool small = convertedOnOneThread(in.dataSize, limits);
  plan.readWhole = small && !in.heldAlready;
  const bool held = in.heldAlready || plan.readWhole;
  const auto width = static_cast<std::uint64_t>(std::max(1, in.width));
  plan.jobs =
      static_cast<std::size_t>(small ? 1 : std::max<std::uint64_t>(1, std::min(width, in.pieces)));
  plan.reachBytes =
      kReachSlices * static_cast<std::uint64_t>(kPcmSliceFrames) * in.sourceFrameBytes;
  // Never larger than the samples, nor than a piece's span with its reach
  // (bounded), nor smaller than the largest single fetch.
  plan.readBytes =
      held ? 0
           : std::min(in.dataSize,
                      std::max(in.largestFetch,
                               std::min(limits.largestRead, in.pieceSpanBytes + plan.reachBytes)));
  plan.outputBytes = wave_detail::kHeaderSize + in.largestPieceBytes;
  plan.budgetBytes =
      (plan.readWhole ? in.dataSize : 0) + plan.jobs * (plan.readBytes + plan.outputBytes);
  return plan;
}

WaveResult strongerFailure(WaveResult a, WaveResult b) {
  return failureRank(b) > failureRank(a) ? b : a;
}
