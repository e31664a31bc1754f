// The sharp low-pass of a downsampling change computed by fast convolution
// (overlap-save with the FFT of fft.h) instead of one dot product per
// output: for the long filters a 16- or 24-bit target asks for, a transform
// costs far less per sample. It keeps the input rate, the rate change that
// follows then needing only a short filter, halves it (decimation 2) by
// keeping every other output, or doubles it (interpolation 2) by filtering
// the input with a zero after every sample. Zero phase: output k is the
// filtered signal at input k * decimation / interpolation. Channels go
// through in pairs, as the real and imaginary parts of one complex signal
// (the filter's spectrum is real, so the two never mix); with an odd count
// the last channel pairs two consecutive slices of its own. A rate stage
// (rate_chain.h: RateStage), as the resampler is; its transforms and
// spectrum come from fft_lowpass_design.h, as the resampler's table comes
// from polyphase_table.h.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "convert/channel_mix.h"
#include "convert/fft_lowpass_design.h"
#include "convert/filter_design.h"
#include "convert/sliding_window.h"

template <typename T>
struct FftLowpass {
  // Transforms in double, or in single precision (twice the vector
  // width); the rate plan chooses (rate_plan.cpp, DESIGN.md).
  std::variant<FftWork<double>, FftWork<float>> transforms;
  std::int64_t size = 0;  // the transform's size
  int channels = 0;
  int decimation = 1;       // 1 or 2
  int interpolation = 1;    // 1 or 2; window positions then run at twice the input rate
  std::int64_t reach = 0;   // taps from -reach to reach
  std::int64_t slice = 0;   // input samples per transform, size - 2 reach
  std::int64_t slices = 1;  // slices per call of transform: 2 for an odd channel count
  // The input from the next transform's stretch on, at the input rate
  // (when doubling, the zeros between the samples are never stored: the
  // transform reads the samples alone).
  SlidingWindow<T> window;
  std::int64_t nextInput = 0;  // window position of the next transform's first output
  // Transforms start only at gridOrigin plus whole multiples of slices *
  // slice (window positions), wherever the filter is started: the same
  // transforms then compute every output, so a conversion cut into pieces
  // gives the same bits as one pass. Fixed at open.
  std::int64_t gridOrigin = 0;
  std::int64_t skip = 0;   // outputs of the next transform that lie before the start
  std::vector<T> pending;  // channels * slices * slice / decimation computed outputs
  std::int64_t pendingCount = 0;
  std::int64_t pendingRead = 0;

  [[nodiscard]] bool feed(const T* const* planes, std::int64_t count);
  [[nodiscard]] bool feedSilence(std::int64_t count);
  [[nodiscard]] bool feedSpace(std::int64_t count, T** planes);
  void fed(std::int64_t count) { window.appended(count); }
  [[nodiscard]] std::int64_t produce(T* const* out, std::int64_t maxCount);
  // The same outputs left where they were computed: planes[c] points at
  // channel c's, valid until the next call of either (and not set when
  // none are returned).
  [[nodiscard]] std::int64_t produceInPlace(const T** planes, std::int64_t maxCount);
  // The first input index output `first` reaches, its transform placed on
  // the grid.
  [[nodiscard]] std::int64_t firstInputFor(std::int64_t first) const;
  // Positions the filter to produce outputs from index `first` (of either
  // sign) on, its window empty; returns firstInputFor(first), the index of
  // the first input sample to feed.
  std::int64_t start(std::int64_t first);
  // The window position of the first transform that computes output
  // `first`.
  [[nodiscard]] std::int64_t transformFor(std::int64_t first) const;
  // How far, in input samples, an output's filter reaches either way (a
  // doubling one's taps run at twice the input rate).
  [[nodiscard]] double inputReach() const { return static_cast<double>(reach) / interpolation; }
  // The input index of the next transform's first sample (window positions
  // there are even when doubling).
  [[nodiscard]] std::int64_t windowFirst() const { return (nextInput - reach) / interpolation; }

  void transform();
  // Filters two stretches of `size / interpolation` input samples (real and
  // imaginary part) into slice / decimation outputs each.
  void filterPair(const T* first, const T* second, T* firstOut, T* secondOut);
};

// A low-pass of the given shape, scale being the kept band's share of the
// band at the transform's rate (as for designLowpass), for `channels` (1..8)
// planes and feeds of up to maxFeed samples. At most one of decimation and
// interpolation is 2. single: transforms in single precision. False when
// memory runs out. firstOutput: the first output a pass from the chain's
// start asks for, which fixes the grid of the transforms.
template <typename T>
[[nodiscard]] bool openFftLowpass(FftLowpass<T>& lowpass, const FilterShape& shape, double scale,
                                  int decimation, int interpolation, int channels,
                                  std::int64_t maxFeed, bool single, std::int64_t firstOutput);
