// The stretch of input a streaming filter still needs, per channel: the
// resampler (resampler.h) and the FFT low-pass (fft_lowpass.h) both hold
// their input in one. Samples no later output reads are dropped from the
// front, new ones go in behind the rest; a filter feeds only when its next
// output's stretch is incomplete, so what it keeps is shorter than that
// stretch and a feed of up to its largest size always fits behind it.
#pragma once

#include <cstdint>
#include <vector>

template <typename T>
struct SlidingWindow {
  int channels = 0;
  std::int64_t capacity = 0;  // samples held per channel at most
  // Zeros kept before and after each channel's capacity, for kernels that
  // read a little past the stretch against zero coefficients.
  std::int64_t margin = 0;
  std::int64_t stride = 0;  // from one channel's first sample to the next's
  std::vector<T> samples;   // channels * stride
  std::int64_t start = 0;   // input index of each channel's first held sample
  std::int64_t length = 0;  // samples held per channel

  [[nodiscard]] T* channel(int c) { return samples.data() + c * stride + margin; }

  // Holds nothing; the next sample appended is the one at input index
  // `first` (of any sign: a stage after the first starts before time 0,
  // where the stage before it rings).
  void restartAt(std::int64_t first);
  // Drops what lies before input index `keepFrom`; true when `count` more
  // samples then fit.
  [[nodiscard]] bool makeRoom(std::int64_t keepFrom, std::int64_t count);
  // Appends count samples per channel, as makeRoom made room for.
  void append(const T* const* planes, std::int64_t count);
  void appendZeros(std::int64_t count);
  // Where channel c's next sample goes, for a writer that computes the
  // samples there instead of appending a copy; appended(count) then holds
  // the count it wrote (as makeRoom made room for).
  [[nodiscard]] T* back(int c) { return channel(c) + length; }
  void appended(std::int64_t count) { length += count; }
};

// Sets up a window of `channels` planes of `capacity` samples and `margin`
// zeros either side of each, holding nothing. False when memory runs out.
template <typename T>
[[nodiscard]] bool openSlidingWindow(SlidingWindow<T>& window, int channels, std::int64_t capacity,
                                     std::int64_t margin);
