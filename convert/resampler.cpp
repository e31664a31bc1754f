#include "convert/resampler.h"

#include <algorithm>
#include <new>

#include "convert/kernels/kernel_dispatch.h"

template <typename T>
bool openResampler(Resampler<T>& r, std::uint64_t upFactor, std::uint64_t downFactor, int channels,
                   std::int64_t maxFeed, const FilterShape& shape) {
  const double scale =
      std::min(1.0, static_cast<double>(upFactor) / static_cast<double>(downFactor));
  const LowpassPrototype filter = designLowpass(shape, scale);
  if (!obtainPolyphaseTable(r.table, filter, upFactor, scale)) return false;
  r.kernel = selectSliceKernel<T>(r.table.interpolated(), r.table.symmetric);
  r.shiftedKernel = nullptr;
  r.channels = channels;
  r.upFactor = upFactor;
  r.downFactor = downFactor;
  r.maxFeed = maxFeed;
  // A feed happens only when the next output's stretch is incomplete, so
  // fewer than `span` samples are kept and the feed fits behind them.
  if (!openSlidingWindow(r.window, channels, r.table.span + maxFeed, kWindowMargin)) return false;
  try {
    r.offsetOf.assign(kResamplerSlice, 0);
    r.rowOf.assign(kResamplerSlice, 0);
    r.fractionOf.assign(kResamplerSlice, T(0));
    if (!r.table.interpolated() && upFactor <= kCyclePhases && upFactor > 1) {
      if (!r.table.symmetric) r.shiftedKernel = selectShiftedExactKernel<T>(r.table.taps);
      const std::uint64_t tabled = upFactor + (r.shiftedKernel != nullptr ? kResamplerSlice : 0);
      r.cycleInput.resize(tabled);
      r.cyclePhase.resize(tabled);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (upFactor == 1)
    for (std::int64_t i = 0; i < kResamplerSlice; ++i)
      r.offsetOf[static_cast<std::size_t>(i)] = i * static_cast<std::int64_t>(downFactor);
  for (std::uint64_t k = 0; k < r.cycleInput.size(); ++k) {
    r.cycleInput[k] = static_cast<std::int64_t>(k * downFactor / upFactor);
    r.cyclePhase[k] = static_cast<std::int64_t>(k * downFactor % upFactor);
  }
  r.start(0);
  return true;
}

namespace {

// floor(a / b) and a - b floor(a / b) for b > 0 and a of either sign.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  return a / b - (a % b < 0 ? 1 : 0);
}
std::int64_t floorModulo(std::int64_t a, std::int64_t b) {
  return a - floorDivide(a, b) * b;
}

}  // namespace

template <typename T>
std::int64_t Resampler<T>::firstInputFor(std::int64_t first) const {
  // floor(first * M / L) = floor(first / L) * M + (first mod L) * M / L,
  // where (first mod L) * M < L * M < 2^64 for 32-bit factors.
  const auto up = static_cast<std::int64_t>(upFactor);
  const auto rest = static_cast<std::uint64_t>(floorModulo(first, up));
  return floorDivide(first, up) * static_cast<std::int64_t>(downFactor) +
         static_cast<std::int64_t>(rest * downFactor / upFactor) - table.leftTaps;
}

template <typename T>
std::int64_t Resampler<T>::start(std::int64_t first) {
  const auto up = static_cast<std::int64_t>(upFactor);
  cycle = floorModulo(first, up);
  cycleBase = floorDivide(first, up) * static_cast<std::int64_t>(downFactor);
  nextPhase = static_cast<std::uint64_t>(cycle) * downFactor % upFactor;
  nextInput = firstInputFor(first) + table.leftTaps;
  window.restartAt(nextInput - table.leftTaps);
  return window.start;
}

// The next output's stretch starts leftTaps before its input position:
// what lies before it is dropped.
template <typename T>
bool Resampler<T>::feed(const T* const* planes, std::int64_t count) {
  if (!window.makeRoom(nextInput - table.leftTaps, count)) return false;
  window.append(planes, count);
  return true;
}

template <typename T>
bool Resampler<T>::feedSilence(std::int64_t count) {
  if (!window.makeRoom(nextInput - table.leftTaps, count)) return false;
  window.appendZeros(count);
  return true;
}

template <typename T>
bool Resampler<T>::feedSpace(std::int64_t count, T** planes) {
  if (!window.makeRoom(nextInput - table.leftTaps, count)) return false;
  for (int c = 0; c < channels; ++c) planes[c] = window.back(c);
  return true;
}

template <typename T>
std::int64_t Resampler<T>::produce(T* const* out, std::int64_t maxCount) {
  if (shiftedKernel != nullptr) return produceTabled(out, maxCount);
  // A folded row's kernel takes the window at the row's centre.
  const T* start = window.channel(0) + (table.symmetric ? table.leftTaps : 0);
  if (upFactor == 1 && !table.interpolated()) {
    // An integer decimation: output k at input k M, every output on row
    // 0, so the positions of a slice are those fixed at open, from its
    // first output's stretch on.
    const auto step = static_cast<std::int64_t>(downFactor);
    const std::int64_t first = nextInput - table.leftTaps - window.start;
    const std::int64_t room = window.length - table.span - first;
    if (room < 0 || maxCount <= 0) return 0;
    const std::int64_t count = std::min(maxCount, room / step + 1);
    kernel(start + first, window.stride, channels, table.coefficients.data(), table.taps,
           offsetOf.data(), rowOf.data(), fractionOf.data(), count, 1, out);
    nextInput += count * step;
    return count;
  }
  const std::uint64_t stepWhole = downFactor / upFactor;
  const std::uint64_t stepFrac = downFactor % upFactor;
  std::int64_t count = 0;
  if (!cycleInput.empty()) {
    // The largest input position whose output's window is complete.
    const std::int64_t last = window.start + window.length - table.span + table.leftTaps;
    const auto period = static_cast<std::int64_t>(upFactor);
    std::int64_t k = cycle;
    std::int64_t base = cycleBase;
    while (count < maxCount) {
      // The outputs of this cycle the window and maxCount allow (the
      // inputs rise with k), then their positions in one vectorised pass.
      const std::int64_t end = std::min(period, k + (maxCount - count));
      const std::int64_t stop =
          std::upper_bound(cycleInput.data() + k, cycleInput.data() + end, last - base) -
          cycleInput.data();
      const std::int64_t shift = base - table.leftTaps - window.start;
      const std::int64_t* __restrict input = cycleInput.data() + k;
      const std::int64_t* __restrict phase = cyclePhase.data() + k;
      std::int64_t* __restrict offset = offsetOf.data() + count;
      std::int64_t* __restrict row = rowOf.data() + count;
      const std::int64_t n = stop - k;
      for (std::int64_t i = 0; i < n; ++i) {
        offset[i] = input[i] + shift;
        row[i] = phase[i];
      }
      count += n;
      k = stop;
      if (k < period) break;  // the window or maxCount ends it
      k = 0;
      base += static_cast<std::int64_t>(downFactor);
    }
    cycle = k;
    cycleBase = base;
    nextInput = base + cycleInput[k];
    nextPhase = static_cast<std::uint64_t>(cyclePhase[k]);
  }
  while (cycleInput.empty() && count < maxCount) {
    const std::int64_t offset = nextInput - table.leftTaps - window.start;
    if (offset + table.span > window.length) break;
    offsetOf[count] = offset;
    rowOf[count] = static_cast<std::int64_t>(nextPhase);
    ++count;
    nextInput += static_cast<std::int64_t>(stepWhole);
    nextPhase += stepFrac;
    const bool carry = nextPhase >= upFactor;
    nextPhase -= carry ? upFactor : 0;
    nextInput += carry ? 1 : 0;
  }
  if (table.interpolated()) {
    // Phase p of L lies at p * table.rows / L rows: a row and a fraction.
    const double phaseToRow = static_cast<double>(table.rows) / static_cast<double>(upFactor);
    const std::int64_t lastRow = table.rows - 1;
    for (std::int64_t i = 0; i < count; ++i) {
      const double position = static_cast<double>(rowOf[i]) * phaseToRow;
      const std::int64_t row = std::min(lastRow, static_cast<std::int64_t>(position));
      rowOf[i] = row;
      fractionOf[i] = static_cast<T>(position - static_cast<double>(row));
    }
  }
  if (count == 0) return 0;
  kernel(start, window.stride, channels, table.coefficients.data(), table.taps, offsetOf.data(),
         rowOf.data(), fractionOf.data(), count, static_cast<std::int64_t>(upFactor), out);
  return count;
}

template <typename T>
std::int64_t Resampler<T>::produceTabled(T* const* out, std::int64_t maxCount) {
  // The outputs the window and maxCount allow: those whose input position
  // (rising output by output) is at most the last one whose window is
  // complete, both counted from the cycle's base; most slices are cut by
  // maxCount alone, which one comparison tells. Their rows and input
  // positions are the tabled ones as they stand.
  const std::int64_t last = window.start + window.length - table.span + table.leftTaps - cycleBase;
  const std::int64_t* input = cycleInput.data() + cycle;
  const std::int64_t n = std::clamp<std::int64_t>(maxCount, 0, kResamplerSlice);
  const std::int64_t count =
      n > 0 && input[n - 1] <= last ? n : std::upper_bound(input, input + n, last) - input;
  if (count == 0) return 0;
  const std::int64_t shift = cycleBase - table.leftTaps - window.start;
  const auto period = static_cast<std::int64_t>(upFactor);
  shiftedKernel(window.channel(0), window.stride, channels, table.coefficients.data(), table.taps,
                input, shift, cyclePhase.data() + cycle, count, period, out);
  const std::int64_t k = cycle + count;
  cycle = k % period;
  cycleBase += k / period * static_cast<std::int64_t>(downFactor);
  nextInput = cycleBase + cycleInput[cycle];
  nextPhase = static_cast<std::uint64_t>(cyclePhase[cycle]);
  return count;
}

template struct Resampler<float>;
template struct Resampler<double>;
template bool openResampler<float>(Resampler<float>&, std::uint64_t, std::uint64_t, int,
                                   std::int64_t, const FilterShape&);
template bool openResampler<double>(Resampler<double>&, std::uint64_t, std::uint64_t, int,
                                    std::int64_t, const FilterShape&);
