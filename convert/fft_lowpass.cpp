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
  // A transform of at least four times the filter's length keeps three
  // quarters or more of each transform as output.
  std::int64_t size = 256;
  while (size < 8 * f.reach) size *= 2;
  if (!openFft(f.fft, size)) return false;
  f.decimation = decimation;
  f.interpolation = interpolation;
  f.channels = channels;
  f.block = (size - 2 * f.reach) / decimation * decimation;
  f.capacity = size + interpolation * maxFeed;
  try {
    f.response.assign(static_cast<std::size_t>(size), 0.0);
    f.re.assign(static_cast<std::size_t>(size), 0.0);
    f.im.assign(static_cast<std::size_t>(size), 0.0);
    f.window.assign(static_cast<std::size_t>(f.capacity * channels), T(0));
    f.pending.assign(static_cast<std::size_t>(f.block / decimation * channels), T(0));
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
void FftLowpass<T>::transform() {
  const std::int64_t size = fft.size;
  const std::int64_t offset = nextInput - reach - windowStart;
  const std::int64_t outputs = block / decimation;
  double* __restrict r = re.data();
  double* __restrict m = im.data();
  const double* __restrict h = response.data();
  for (int c = 0; c < channels; c += 2) {
    const T* a = window.data() + c * capacity + offset;
    for (std::int64_t i = 0; i < size; ++i) r[i] = static_cast<double>(a[i]);
    if (c + 1 < channels) {
      const T* b = window.data() + (c + 1) * capacity + offset;
      for (std::int64_t i = 0; i < size; ++i) m[i] = static_cast<double>(b[i]);
    } else {
      std::fill_n(m, size, 0.0);
    }
    fft.forward(r, m);
#pragma omp simd
    for (std::int64_t k = 0; k < size; ++k) {
      r[k] *= h[k];
      m[k] *= h[k];
    }
    fft.inverseScaled(r, m);
    // Transform position reach + j holds the output at input nextInput + j.
    T* first = pending.data() + c * outputs;
    for (std::int64_t j = 0; j < outputs; ++j) first[j] = static_cast<T>(r[reach + j * decimation]);
    if (c + 1 < channels) {
      T* second = pending.data() + (c + 1) * outputs;
      for (std::int64_t j = 0; j < outputs; ++j)
        second[j] = static_cast<T>(m[reach + j * decimation]);
    }
  }
  nextInput += block;
  pendingCount = outputs;
  pendingRead = 0;
}

template <typename T>
std::int64_t FftLowpass<T>::produce(T* const* out, std::int64_t maxCount) {
  if (pendingRead == pendingCount) {
    if (nextInput - reach - windowStart + fft.size > windowLength) return 0;
    transform();
  }
  const std::int64_t n = std::min(maxCount, pendingCount - pendingRead);
  const std::int64_t outputs = block / decimation;
  for (int c = 0; c < channels; ++c)
    std::memcpy(out[c], pending.data() + c * outputs + pendingRead,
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
