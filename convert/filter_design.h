// The low-pass prototype behind every sampling-rate change: a Kaiser-windowed
// sinc, evaluated anywhere on a continuous time axis measured in input
// samples, so the polyphase tables can sample it at any phase.
#pragma once

#include <cstdint>

// What a filter must achieve. The sharp filter of every rate change has its
// stopband start exactly at the lower Nyquist frequency (stopEdge 1), so
// nothing above it aliases or images back; the short filters of the extra
// stages of a large change (rate_plan.h) have wider transitions.
struct FilterShape {
  // Stopband floor the window is designed for, in dB below the passband;
  // the passband ripple is as small.
  double attenuationDb = 0;
  // Passband and stopband edges as fractions of the lower Nyquist
  // frequency of the stage's two rates.
  double passEdge = 0;
  double stopEdge = 1.0;
};

// The sharp filter of a target depth (8, 16, or deeper): its attenuation
// and passband edge, and the reasons for them, are in DESIGN.md ("The
// filters").
[[nodiscard]] FilterShape filterShapeForBits(std::uint32_t targetBits);

// h(t) = 2 fc sinc(2 fc t) w(t / halfWidth) with t in input samples, zero
// for |t| >= halfWidth. Its DC gain is 1 (within the ripple).
struct LowpassPrototype {
  double cutoff = 0;     // cycles per input sample, at most 0.5
  double halfWidth = 0;  // support in input samples
  double beta = 0;       // Kaiser shape
  double inverseI0Beta = 0;

  [[nodiscard]] double value(double t) const;
  // The Kaiser window alone at t (0 outside the support).
  [[nodiscard]] double window(double t) const;
  // window(t[i]) into out[i] for i < n, the same bits, several at a time.
  void windows(const double* t, std::int64_t n, double* out) const;
  // value(t) from w = window(t).
  [[nodiscard]] double valueWithWindow(double t, double w) const;
};

// scale is min(1, targetRate / sourceRate): the lower Nyquist frequency in
// units of the input's, which lengthens the filter for a downsampler.
[[nodiscard]] LowpassPrototype designLowpass(const FilterShape& shape, double scale);
