// The streaming resampler: holds a sliding window of input per channel and
// turns it into outputs at exact rational positions. Output k of an L:M
// change (target:source, reduced) is the band-limited signal at input time
// k * M / L, so output 0 sits on input 0: no filter delay, no lead-in. It
// starts at any output index, negative ones included, and is then fed its
// input from the first sample that output reaches (start says which); what
// lies outside the file is for the caller to feed (zeros, or the ringing of
// an earlier stage before time 0).
#pragma once

#include <cstdint>
#include <vector>

#include "convert/filter_design.h"
#include "convert/kernels/kernel_signatures.h"
#include "convert/polyphase_table.h"
#include "convert/sliding_window.h"

// Outputs computed per call of produce at most; bounds the position arrays.
inline constexpr std::int64_t kResamplerSlice = 2048;
// Largest L whose output positions are tabled (see Resampler::cycleInput).
inline constexpr std::uint64_t kCyclePhases = 4096;

template <typename T>
struct Resampler {
  PolyphaseTable<T> table;
  SliceKernel<T> kernel = nullptr;
  // For an exact table with cycle tables, where the kernel copy has one
  // for its rows: the kernel that reads the tabled positions as they are
  // (then produce writes no offsets out). nullptr otherwise.
  ShiftedSliceKernel<T> shiftedKernel = nullptr;
  int channels = 0;
  std::uint64_t upFactor = 1;    // L
  std::uint64_t downFactor = 1;  // M
  std::int64_t maxFeed = 0;      // largest feed the window has room for
  // The input from the next output's stretch on, with kWindowMargin spare
  // zeros either side of each channel.
  SlidingWindow<T> window;
  std::int64_t nextInput = 0;   // floor(k * M / L) of the next output k
  std::uint64_t nextPhase = 0;  // (k * M) mod L
  // For an exact table of 2 to kCyclePhases rows: the input and phase of
  // outputs 0..L-1, which every further L outputs repeat M inputs on, so
  // that produce looks positions up instead of carrying a remainder from
  // one output to the next. With shiftedKernel, continued for
  // kResamplerSlice outputs more, so that any slice's positions and rows
  // lie side by side from its first output's on, for that kernel to read
  // as they are. (Not otherwise: the longer tables, read slice after
  // slice, crowded the caches for the FFT stage's transforms, which ran 10
  // per cent slower at 24 bits.) Empty otherwise.
  std::vector<std::int64_t> cycleInput;
  std::vector<std::int64_t> cyclePhase;
  std::int64_t cycle = 0;      // k mod L
  std::int64_t cycleBase = 0;  // floor(k / L) * M
  // Scratch for one produce (but with shiftedKernel), per output i of the
  // slice: the offset of its stretch in the window, its table row and
  // (interpolated tables) the fraction between that row and the next. For
  // an integer decimation (L = 1, no cycle tables) fixed at open instead:
  // i * M from the slice's first output, and row 0.
  std::vector<std::int64_t> offsetOf;
  std::vector<std::int64_t> rowOf;
  std::vector<T> fractionOf;

  // Feeds `count` new samples per channel; false (and nothing fed) when the
  // window has no room, which cannot happen while feeds are at most maxFeed
  // and come only after produce returned 0.
  [[nodiscard]] bool feed(const T* const* planes, std::int64_t count);
  // The same with zeros: the input's end.
  [[nodiscard]] bool feedSilence(std::int64_t count);
  // The same for a writer that computes the samples in place: room for
  // count, planes[c] pointing where channel c's go; then fed(n) for the n
  // written. False (and room for none) as feed.
  [[nodiscard]] bool feedSpace(std::int64_t count, T** planes);
  void fed(std::int64_t count) { window.appended(count); }
  // Computes up to maxCount (at most kResamplerSlice) outputs per channel
  // into out[c][0..); returns how many the window allowed. 0 means: feed.
  [[nodiscard]] std::int64_t produce(T* const* out, std::int64_t maxCount);
  // produce with shiftedKernel.
  [[nodiscard]] std::int64_t produceTabled(T* const* out, std::int64_t maxCount);

  // The first input index output `first` reaches: floor(first * M / L) -
  // leftTaps.
  [[nodiscard]] std::int64_t firstInputFor(std::int64_t first) const;
  // Positions the resampler to produce outputs from index `first` on, its
  // window empty; returns firstInputFor(first), the index of the first
  // input sample to feed.
  std::int64_t start(std::int64_t first);
  // How far, in input samples, an output's filter reaches either way.
  [[nodiscard]] double inputReach() const { return static_cast<double>(table.span) / 2; }
};

// Sets up an L:M change of `channels` (1..8) planes with a filter of the
// given shape, accepting feeds of up to maxFeed samples. False when memory
// runs out.
template <typename T>
[[nodiscard]] bool openResampler(Resampler<T>& resampler, std::uint64_t upFactor,
                                 std::uint64_t downFactor, int channels, std::int64_t maxFeed,
                                 const FilterShape& shape);
