#include "convert/fft_lowpass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

template <typename T>
bool openFftLowpass(FftLowpass<T>& f, const FilterShape& shape, double scale, int decimation,
                    int interpolation, int channels, std::int64_t maxFeed) {
  const LowpassPrototype filter = designLowpass(shape, scale);
  f.reach = static_cast<std::int64_t>(std::ceil(filter.halfWidth)) - 1;
  // Halving takes the even positions of each transform, which must then be
  // the even input positions: an even reach (the tap added is a zero).
  if (decimation == 2 && f.reach % 2 != 0) ++f.reach;
  // A transform of at least four times the filter's length keeps three
  // quarters or more of each transform as output.
  std::int64_t size = 256;
  while (size < 8 * f.reach) size *= 2;
  if (!openFft(f.fft, size)) return false;
  if (decimation == 2 && !openFft(f.half, size / 2)) return false;
  f.decimation = decimation;
  f.interpolation = interpolation;
  f.channels = channels;
  f.block = (size - 2 * f.reach) / decimation * decimation;
  f.rounds = channels % 2 != 0 ? 2 : 1;
  f.capacity = size + (f.rounds - 1) * f.block + interpolation * maxFeed;
  try {
    f.response.assign(static_cast<std::size_t>(size), 0.0);
    f.re.assign(static_cast<std::size_t>(size), 0.0);
    f.im.assign(static_cast<std::size_t>(size), 0.0);
    f.window.assign(static_cast<std::size_t>(f.capacity * channels), T(0));
    f.pending.assign(static_cast<std::size_t>(f.rounds * f.block / decimation * channels), T(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The taps at their circular positions, with a DC gain of exactly 1; an
  // even filter so placed has a real spectrum.
  double sum = 0;
  for (std::int64_t n = -f.reach; n <= f.reach; ++n) sum += filter.value(static_cast<double>(n));
  // Interpolation keeps the gain: every other input sample is a zero.
  const double gain = static_cast<double>(interpolation) / sum;
  for (std::int64_t n = -f.reach; n <= f.reach; ++n)
    f.re[(n + size) % size] = filter.value(static_cast<double>(n)) * gain;
  std::fill(f.im.begin(), f.im.end(), 0.0);
  f.fft.forward(f.re.data(), f.im.data());
  for (std::int64_t k = 0; k < size; ++k) f.response[k] = f.re[k] / static_cast<double>(size);
  f.rewind();
  return true;
}

template <typename T>
void FftLowpass<T>::rewind() {
  // The window opens on the zeros before input 0 that output 0 reaches.
  for (int c = 0; c < channels; ++c) std::fill_n(window.data() + c * capacity, reach, T(0));
  windowStart = -reach;
  windowLength = reach;
  nextInput = 0;
  pendingCount = 0;
  pendingRead = 0;
}

template <typename T>
bool FftLowpass<T>::makeRoom(std::int64_t count) {
  const std::int64_t needed = nextInput - reach;
  const std::int64_t drop = std::clamp<std::int64_t>(needed - windowStart, 0, windowLength);
  if (drop > 0) {
    const std::int64_t keep = windowLength - drop;
    for (int c = 0; c < channels; ++c) {
      T* w = window.data() + c * capacity;
      if (keep > 0) std::memmove(w, w + drop, static_cast<std::size_t>(keep) * sizeof(T));
    }
    windowStart += drop;
    windowLength = keep;
  }
  return count >= 0 && windowLength + count <= capacity;
}

template <typename T>
bool FftLowpass<T>::feed(const T* const* planes, std::int64_t count) {
  const std::int64_t samples = count * interpolation;
  if (!makeRoom(samples)) return false;
  for (int c = 0; c < channels; ++c) {
    T* w = window.data() + c * capacity + windowLength;
    if (interpolation == 1) {
      std::memcpy(w, planes[c], static_cast<std::size_t>(count) * sizeof(T));
    } else {
      const T* in = planes[c];
      for (std::int64_t i = 0; i < count; ++i) {
        w[2 * i] = in[i];
        w[2 * i + 1] = T(0);
      }
    }
  }
  windowLength += samples;
  return true;
}

template <typename T>
bool FftLowpass<T>::feedSilence(std::int64_t count) {
  const std::int64_t samples = count * interpolation;
  if (!makeRoom(samples)) return false;
  for (int c = 0; c < channels; ++c)
    std::fill_n(window.data() + c * capacity + windowLength, samples, T(0));
  windowLength += samples;
  return true;
}

template <typename T>
void FftLowpass<T>::filterPair(const T* first, const T* second, T* firstOut, T* secondOut) {
  const std::int64_t size = fft.size;
  const std::int64_t outputs = block / decimation;
  double* __restrict r = re.data();
  double* __restrict m = im.data();
  const double* __restrict h = response.data();
  for (std::int64_t i = 0; i < size; ++i) r[i] = static_cast<double>(first[i]);
  for (std::int64_t i = 0; i < size; ++i) m[i] = static_cast<double>(second[i]);
  fft.forward(r, m);
#pragma omp simd
  for (std::int64_t k = 0; k < size; ++k) {
    r[k] *= h[k];
    m[k] *= h[k];
  }
  // Transform position reach + j holds the output at input position j of
  // the block.
  std::int64_t start = reach;
  if (decimation == 1) {
    fft.inverseScaled(r, m);
  } else {
    // Only the even positions are kept: they are the inverse transform of
    // half the size of the spectrum folded onto its first half (X[k] +
    // X[k + size / 2]), and in bit-reversed order k + size / 2 sits right
    // after k.
    const std::int64_t halfSize = size / 2;
    for (std::int64_t j = 0; j < halfSize; ++j) {
      r[j] = r[2 * j] + r[2 * j + 1];
      m[j] = m[2 * j] + m[2 * j + 1];
    }
    half.inverseScaled(r, m);
    start = reach / 2;
  }
  for (std::int64_t j = 0; j < outputs; ++j) firstOut[j] = static_cast<T>(r[start + j]);
  for (std::int64_t j = 0; j < outputs; ++j) secondOut[j] = static_cast<T>(m[start + j]);
}

template <typename T>
void FftLowpass<T>::transform() {
  const std::int64_t offset = nextInput - reach - windowStart;
  const std::int64_t outputs = block / decimation;
  const std::int64_t perChannel = rounds * outputs;
  for (std::int64_t round = 0; round < rounds; ++round) {
    const std::int64_t at = offset + round * block;
    for (int c = 0; c + 1 < channels; c += 2)
      filterPair(window.data() + c * capacity + at, window.data() + (c + 1) * capacity + at,
                 pending.data() + c * perChannel + round * outputs,
                 pending.data() + (c + 1) * perChannel + round * outputs);
  }
  if (channels % 2 != 0) {
    // The unpaired channel takes its two blocks in one transform.
    const int c = channels - 1;
    const T* w = window.data() + c * capacity + offset;
    T* out = pending.data() + c * perChannel;
    filterPair(w, w + block, out, out + outputs);
  }
  nextInput += rounds * block;
  pendingCount = perChannel;
  pendingRead = 0;
}

template <typename T>
std::int64_t FftLowpass<T>::produce(T* const* out, std::int64_t maxCount) {
  if (pendingRead == pendingCount) {
    const std::int64_t needed = fft.size + (rounds - 1) * block;
    if (nextInput - reach - windowStart + needed > windowLength) return 0;
    transform();
  }
  const std::int64_t n = std::min(maxCount, pendingCount - pendingRead);
  for (int c = 0; c < channels; ++c)
    std::memcpy(out[c], pending.data() + c * pendingCount + pendingRead,
                static_cast<std::size_t>(n) * sizeof(T));
  pendingRead += n;
  return n;
}

template struct FftLowpass<float>;
template struct FftLowpass<double>;
template bool openFftLowpass<float>(FftLowpass<float>&, const FilterShape&, double, int, int, int,
                                    std::int64_t);
template bool openFftLowpass<double>(FftLowpass<double>&, const FilterShape&, double, int, int, int,
                                     std::int64_t);
