#include "convert/fft_lowpass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "convert/kernels/kernel_dispatch.h"

template <typename T>
bool openFftLowpass(FftLowpass<T>& f, const FilterShape& shape, double scale, int decimation,
                    int interpolation, int channels, std::int64_t maxFeed, bool single,
                    std::int64_t firstOutput) {
  const LowpassPrototype filter = designLowpass(shape, scale);
  f.reach = static_cast<std::int64_t>(std::ceil(filter.halfWidth)) - 1;
  // Halving takes the even positions of each transform, which must then be
  // the even input positions, and doubling transforms only the even
  // positions, which must then hold the input: an even reach (the tap
  // added is a zero).
  if (f.reach % 2 != 0) ++f.reach;
  // A transform of at least four times the filter's length keeps three
  // quarters or more of each transform as output.
  std::int64_t size = 256;
  while (size < 8 * f.reach) size *= 2;
  f.size = size;
  f.decimation = decimation;
  f.interpolation = interpolation;
  f.channels = channels;
  f.slice = (size - 2 * f.reach) / decimation * decimation;
  f.slices = channels % 2 != 0 ? 2 : 1;
  if (!openSlidingWindow(f.window, channels,
                         (size + (f.slices - 1) * f.slice) / interpolation + maxFeed, 0))
    return false;
  try {
    f.pending.assign(static_cast<std::size_t>(f.slices * f.slice / decimation * channels), T(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const bool withHalf = decimation == 2 || interpolation == 2;
  if (single)
    f.transforms.template emplace<FftWork<float>>();
  else
    f.transforms.template emplace<FftWork<double>>();
  if (!std::visit(
          [&](auto& work) {
            return openFftWork(work, filter, f.reach, size, interpolation, withHalf);
          },
          f.transforms))
    return false;
  // The transforms are placed where a pass from firstOutput starts them
  // (rounded down to an even window position, which halving and doubling
  // need); every later start keeps to that grid.
  const std::int64_t position = firstOutput * decimation;
  f.gridOrigin = position - (position % 2 != 0 ? 1 : 0);
  f.start(0);
  return true;
}

template <typename T>
std::int64_t FftLowpass<T>::transformFor(std::int64_t first) const {
  // Output j lies at window position j * decimation.
  const std::int64_t period = slices * slice;
  const std::int64_t offset = first * decimation - gridOrigin;
  return gridOrigin + (offset / period - (offset % period < 0 ? 1 : 0)) * period;
}

template <typename T>
std::int64_t FftLowpass<T>::firstInputFor(std::int64_t first) const {
  // The grid origin, the period and the reach are even, so when doubling
  // the window's first position is an input sample, not a zero between.
  return (transformFor(first) - reach) / interpolation;
}

template <typename T>
std::int64_t FftLowpass<T>::start(std::int64_t first) {
  nextInput = transformFor(first);
  skip = (first * decimation - nextInput) / decimation;
  window.restartAt(windowFirst());
  pendingCount = 0;
  pendingRead = 0;
  return firstInputFor(first);
}

// The next transform's stretch starts `reach` before its first output:
// what lies before it is dropped.
template <typename T>
bool FftLowpass<T>::feed(const T* const* planes, std::int64_t count) {
  if (!window.makeRoom(windowFirst(), count)) return false;
  window.append(planes, count);
  return true;
}

template <typename T>
bool FftLowpass<T>::feedSilence(std::int64_t count) {
  if (!window.makeRoom(windowFirst(), count)) return false;
  window.appendZeros(count);
  return true;
}

template <typename T>
bool FftLowpass<T>::feedSpace(std::int64_t count, T** planes) {
  if (!window.makeRoom(windowFirst(), count)) return false;
  for (int c = 0; c < channels; ++c) planes[c] = window.back(c);
  return true;
}

template <typename T>
void FftLowpass<T>::filterPair(const T* first, const T* second, T* firstOut, T* secondOut) {
  // Transform position reach + j holds the output at input position j of
  // the slice (reach / 2 + j once halved).
  const std::int64_t start = decimation == 1 ? reach : reach / 2;
  const std::int64_t outputs = slice / decimation;
  const KernelSet<T>& kernels = kernelsInUse<T>();
  std::visit(
      [&]<typename S>(FftWork<S>& work) {
        FilterPairKernel<S, T> kernel = nullptr;
        if constexpr (std::is_same_v<S, float>)
          kernel = kernels.filterPairSingle;
        else
          kernel = kernels.filterPairDouble;
        kernel(work, decimation, interpolation, first, second, firstOut, secondOut, start, outputs);
      },
      transforms);
}

template <typename T>
void FftLowpass<T>::transform() {
  const std::int64_t offset = windowFirst() - window.start;
  const std::int64_t outputs = slice / decimation;
  const std::int64_t perChannel = slices * outputs;
  const std::int64_t sliceInputs = slice / interpolation;
  for (std::int64_t n = 0; n < slices; ++n) {
    const std::int64_t at = offset + n * sliceInputs;
    for (int c = 0; c + 1 < channels; c += 2)
      filterPair(window.channel(c) + at, window.channel(c + 1) + at,
                 pending.data() + c * perChannel + n * outputs,
                 pending.data() + (c + 1) * perChannel + n * outputs);
  }
  if (channels % 2 != 0) {
    // The unpaired channel takes its two slices in one transform.
    const int c = channels - 1;
    const T* w = window.channel(c) + offset;
    T* out = pending.data() + c * perChannel;
    filterPair(w, w + sliceInputs, out, out + outputs);
  }
  nextInput += slices * slice;
  pendingCount = perChannel;
  pendingRead = 0;
}

template <typename T>
std::int64_t FftLowpass<T>::produceInPlace(const T** planes, std::int64_t maxCount) {
  if (pendingRead == pendingCount) {
    const std::int64_t needed = (size + (slices - 1) * slice) / interpolation;
    if (windowFirst() - window.start + needed > window.length) return 0;
    transform();
    pendingRead = skip;
    skip = 0;
  }
  const std::int64_t n = std::min(maxCount, pendingCount - pendingRead);
  for (int c = 0; c < channels; ++c) planes[c] = pending.data() + c * pendingCount + pendingRead;
  pendingRead += n;
  return n;
}

template <typename T>
std::int64_t FftLowpass<T>::produce(T* const* out, std::int64_t maxCount) {
  const T* planes[kMaxChannels];
  const std::int64_t n = produceInPlace(planes, maxCount);
  if (n == 0) return 0;
  for (int c = 0; c < channels; ++c)
    std::memcpy(out[c], planes[c], static_cast<std::size_t>(n) * sizeof(T));
  return n;
}

template struct FftLowpass<float>;
template struct FftLowpass<double>;
template bool openFftLowpass<float>(FftLowpass<float>&, const FilterShape&, double, int, int, int,
                                    std::int64_t, bool, std::int64_t);
template bool openFftLowpass<double>(FftLowpass<double>&, const FilterShape&, double, int, int, int,
                                     std::int64_t, bool, std::int64_t);
