// Polyphase coefficient tables for one sampling-rate change. An output at
// input time n + frac is the dot product of `span` input samples starting at
// n - leftTaps with the coefficients of its phase. Three layouts:
//  - exact: one row per phase frac = p / L, p in [0, L), for ratios whose
//    L (target rate / gcd) keeps the table within kExactTableBudget;
//  - interpolated: `phases` rows per input sample, each holding the four
//    coefficient rows of a cubic in the fraction between two rows, for the
//    ratios (44100 -> 44101, 999983 -> 1000003) whose exact table would be
//    far too large;
//  - symmetric (folded): for L = 1 (integer decimation) and L = 2 (target
//    rate 2 / M of the source, M odd: doubling above all) every row is even
//    about its centre, the sample at the output's position for row 0,
//    halfway to the next for row 1. Each row is stored folded: `taps` pair
//    coefficients (row 0's then followed by its centre coefficient), rows
//    kTapAlignment + taps apart, and each pair of samples is added before
//    the multiply: half the work.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/filter_design.h"

// Largest exact table in bytes; larger ones are interpolated instead.
inline constexpr std::int64_t kExactTableBudget = 4 << 20;

// Every row is padded with zeros to a multiple of this many taps so that the
// dot-product kernels run whole vectors (8 floats with AVX2); a coarser
// padding would waste a third of the work of the short filters (21 taps
// padded to 32).
inline constexpr std::int64_t kTapAlignment = 8;
// A folded row's kernel reads up to this many samples before and after the
// span (against zero coefficients); the resampler's window keeps that much
// spare room on either side of each channel.
inline constexpr std::int64_t kWindowMargin = kTapAlignment;

template <typename T>
struct PolyphaseTable {
  std::vector<T> coefficients;  // rows * polynomials * taps, row-major
  // Coefficients per stored row, a multiple of kTapAlignment: the padded
  // row length, or for folded rows the padded number of pairs.
  std::int64_t taps = 0;
  std::int64_t leftTaps = 0;  // samples before the output's integer position
  std::int64_t rows = 0;      // L for an exact table, phases for an interpolated one
  int polynomials = 1;        // 1 (exact) or 4 (cubic in the fraction)
  bool symmetric = false;     // folded rows (see above)
  std::int64_t span = 0;      // input samples an output needs from its window offset (padded)

  [[nodiscard]] bool interpolated() const { return polynomials != 1; }
  // What a design cache keeps of it (design_cache.h).
  [[nodiscard]] std::int64_t bytes() const {
    return static_cast<std::int64_t>(coefficients.size() * sizeof(T));
  }
};

// Phase rows per input sample for an interpolated table: per sample of the
// lower rate, 128 for a double table and 64 for a float one, scaled by
// `scale` since a downsampler's filter is that much smoother per input
// sample. The cubic's error then stays below the design's ripple.
[[nodiscard]] std::int64_t interpolatedPhases(double scale, bool doublePrecision);

// Fills table for an L:M change (reduced, target:source) with the given
// prototype. False when memory runs out.
template <typename T>
[[nodiscard]] bool buildPolyphaseTable(PolyphaseTable<T>& table, const LowpassPrototype& filter,
                                       std::uint64_t upFactor, double scale);
// The same table from a cache of the tables built before (design_cache.h):
// a bulk run builds each of its few tables once.
template <typename T>
[[nodiscard]] bool obtainPolyphaseTable(PolyphaseTable<T>& table, const LowpassPrototype& filter,
                                        std::uint64_t upFactor, double scale);
// Empties that cache (pcm_conversion.h: forgetFilterDesigns).
void forgetPolyphaseTables();
