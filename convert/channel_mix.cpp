/*
 * Decides how one channel count becomes another, then carries out the mixes. planChannelRoute
 * fills a route with gains when channels are reduced and with a plane number for every target
 * channel. mixChannels works from the gains and needs a route whose mixes is true, since the zero
 * gains of other routes would yield silence.
 */
#include "convert/channel_mix.h"

#include <algorithm>
#include <cmath>

namespace {

// Default WAV channel positions by index.
enum Position {
  kFrontLeft,
  kFrontRight,
  kFrontCentre,
  kLowFrequency,
  kBackLeft,
  kBackRight,
  kSideLeft,
  kSideRight
};

void planStereoDownmix(ChannelRoute& route, int channels) {
  const double minus3dB = std::sqrt(0.5);
  double left[kMaxChannels] = {};
  double right[kMaxChannels] = {};
  for (int c = 0; c < channels; ++c) {
    switch (c) {
      case kFrontLeft:
        left[c] = 1.0;
        break;
      case kFrontRight:
        right[c] = 1.0;
        break;
      case kFrontCentre:
        left[c] = right[c] = minus3dB;
        break;
      case kBackLeft:
      case kSideLeft:
        left[c] = minus3dB;
        break;
      case kBackRight:
      case kSideRight:
        right[c] = minus3dB;
        break;
      default:
        break;  // the LFE channel is not part of a stereo downmix
    }
  }
  double leftSum = 0;
  double rightSum = 0;
  for (int c = 0; c < channels; ++c) {
    leftSum += left[c];
    rightSum += right[c];
  }
  // One scale for both sides keeps the balance when only one side has a
  // surround channel (5 channels).
  const double scale = 1.0 / std::max(leftSum, rightSum);
  // With 6 channels each side sums to 1 + 0.7071 + 0.7071 = 2.4142, so the front gain becomes
  // 0.4142 and the centre and back gains 0.2929. From 3 channels up both sums exceed 1, so the
  // division above is defined.
  for (int c = 0; c < channels; ++c) {
    route.gains[0][c] = left[c] * scale;
    route.gains[1][c] = right[c] * scale;
  }
}

}  // namespace

bool planChannelRoute(ChannelRoute& route, std::uint32_t sourceChannels,
                      std::uint32_t targetChannels) {
  route = ChannelRoute{};
  if (sourceChannels < 1 || sourceChannels > kMaxChannels || targetChannels < 1 ||
      targetChannels > kMaxChannels)
    return false;
  const int s = static_cast<int>(sourceChannels);
  const int t = static_cast<int>(targetChannels);
  route.sourceChannels = s;
  route.targetChannels = t;
  route.planes = std::min(s, t);
  if (s == t) {
    for (int c = 0; c < t; ++c) route.planeOfTarget[c] = c;
    return true;
  }
  if (t == 1) {
    route.mixes = true;
    for (int c = 0; c < s; ++c) route.gains[0][c] = 1.0 / s;
    route.planeOfTarget[0] = 0;
    return true;
  }
  if (s == 1) {
    for (int c = 0; c < t; ++c) route.planeOfTarget[c] = 0;
    return true;
  }
  if (t == 2) {
    route.mixes = true;
    planStereoDownmix(route, s);
    route.planeOfTarget[0] = 0;
    route.planeOfTarget[1] = 1;
    return true;
  }
  if (s == 2) {
    // For 2 to 6, planes is 2 and the entries become 0, 1, 2, 2, 2, 2, where 2 lies one past the
    // last plane and marks silence.
    for (int c = 0; c < t; ++c) route.planeOfTarget[c] = c < 2 ? c : route.planes;
    return true;
  }
  return false;
}

template <typename T>
void mixChannels(const ChannelRoute& route, const T* const* source, std::int64_t frames,
                 T* const* planes) {
  for (int p = 0; p < route.planes; ++p) {
    // The output planes must not overlap the source planes, as __restrict promises the compiler.
    T* __restrict out = planes[p];
    std::fill_n(out, frames, T(0));
    for (int c = 0; c < route.sourceChannels; ++c) {
      const T gain = static_cast<T>(route.gains[p][c]);
      // Besides saving work, this keeps an infinity or NaN in an unused channel out of the sum,
      // since zero times either is NaN.
      if (gain == T(0)) continue;
      const T* __restrict in = source[c];
#pragma omp simd
      for (std::int64_t i = 0; i < frames; ++i) out[i] += gain * in[i];
    }
  }
}

template void mixChannels<float>(const ChannelRoute&, const float* const*, std::int64_t,
                                 float* const*);
template void mixChannels<double>(const ChannelRoute&, const double* const*, std::int64_t,
                                  double* const*);
