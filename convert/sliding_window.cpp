/*
 * Keeps each channel's live input contiguous in one flat buffer by moving it to the front as older
 * samples expire. A feed calls makeRoom first, then appends or writes in place, since the appends
 * check no bounds. One start and length serve all channels, so they change only after the loop
 * over the channels.
 */
#include "convert/sliding_window.h"

#include <algorithm>
#include <cstring>
#include <new>

template <typename T>
bool openSlidingWindow(SlidingWindow<T>& w, int channels, std::int64_t capacity,
                       std::int64_t margin) {
  w.channels = channels;
  w.capacity = capacity;
  w.margin = margin;
  w.stride = capacity + 2 * margin;
  w.start = 0;
  w.length = 0;
  try {
    w.samples.assign(static_cast<std::size_t>(w.stride * channels), T(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

template <typename T>
void SlidingWindow<T>::restartAt(std::int64_t first) {
  start = first;
  length = 0;
}

template <typename T>
bool SlidingWindow<T>::makeRoom(std::int64_t keepFrom, std::int64_t count) {
  // Clamped so that a keepFrom before start drops nothing and one past the end drops only what is
  // held: with start 100 and length 50, 130 drops 30 and 170 drops 50.
  const std::int64_t drop = std::clamp<std::int64_t>(keepFrom - start, 0, length);
  if (drop > 0) {
    const std::int64_t keep = length - drop;
    for (int c = 0; c < channels; ++c) {
      T* w = channel(c);
      // Source and destination overlap when keep exceeds drop, hence memmove.
      if (keep > 0) std::memmove(w, w + drop, static_cast<std::size_t>(keep) * sizeof(T));
    }
    start += drop;
    length = keep;
  }
  // On false the drop above has still happened.
  return count >= 0 && length + count <= capacity;
}

template <typename T>
void SlidingWindow<T>::append(const T* const* planes, std::int64_t count) {
  for (int c = 0; c < channels; ++c)
    std::memcpy(channel(c) + length, planes[c], static_cast<std::size_t>(count) * sizeof(T));
  length += count;
}

template <typename T>
void SlidingWindow<T>::appendZeros(std::int64_t count) {
  for (int c = 0; c < channels; ++c) std::fill_n(channel(c) + length, count, T(0));
  length += count;
}

template struct SlidingWindow<float>;
template struct SlidingWindow<double>;
template bool openSlidingWindow<float>(SlidingWindow<float>&, int, std::int64_t, std::int64_t);
template bool openSlidingWindow<double>(SlidingWindow<double>&, int, std::int64_t, std::int64_t);
