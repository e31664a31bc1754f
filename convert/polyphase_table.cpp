#include "convert/polyphase_table.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "convert/design_cache.h"
#include "convert/design_trig.h"

std::int64_t interpolatedPhases(double scale, bool doublePrecision) {
  const double perLowSample = doublePrecision ? 128.0 : 64.0;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(perLowSample * scale)));
}

namespace {

// Cubic through the prototype at four Chebyshev points of the fraction's
// interval [0, 1]; Chebyshev points keep the largest error of the fit near
// its minimum, which is what the stopband floor sees.
void fitCubic(const LowpassPrototype& filter, double start, double width, double out[4]) {
  constexpr int kPoints = 4;
  double x[kPoints];
  double y[kPoints];
  for (int i = 0; i < kPoints; ++i) {
    x[i] = 0.5 - 0.5 * roundedCosine((2.0 * i + 1.0) * std::numbers::pi / (2.0 * kPoints));
    y[i] = filter.value(start + x[i] * width);
  }
  // Newton's divided differences, then expanded into powers of the fraction.
  double d[kPoints] = {y[0], y[1], y[2], y[3]};
  for (int level = 1; level < kPoints; ++level)
    for (int i = kPoints - 1; i >= level; --i) d[i] = (d[i] - d[i - 1]) / (x[i] - x[i - level]);
  double poly[kPoints] = {d[3], 0, 0, 0};
  for (int i = kPoints - 2; i >= 0; --i) {
    // poly = poly * (f - x[i]) + d[i]
    for (int k = kPoints - 1; k > 0; --k) poly[k] = poly[k - 1] - x[i] * poly[k];
    poly[0] = d[i] - x[i] * poly[0];
  }
  for (int k = 0; k < kPoints; ++k) out[k] = poly[k];
}

// Row lengths are padded with zero coefficients to whole vectors.
std::int64_t padded(std::int64_t taps) {
  return (taps + kTapAlignment - 1) / kTapAlignment * kTapAlignment;
}

template <typename T>
bool allocate(PolyphaseTable<T>& table, std::int64_t entries) {
  try {
    table.coefficients.assign(static_cast<std::size_t>(entries), T(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The prototype at the phases of an exact table: phase p of L is the row
// h(left + p / L - j) for j in [0, length), length being 2 reach. sin(pi x)
// for x = 2 fc (left + p / L - j) is sin(a - j b): the row's sin a and cos
// a with a table of sin and cos of j b, shared by all rows, instead of a
// sine per coefficient.
struct ExactPhases {
  const LowpassPrototype* filter = nullptr;
  std::uint64_t upFactor = 1;
  double left = 0;
  std::int64_t length = 0;
  double b = 0;
  std::vector<double> cosines, sines;
  std::vector<double> row;                 // the last phase sampled
  std::vector<double> positions, windows;  // of that phase's taps
};

bool openExactPhases(ExactPhases& phases, const LowpassPrototype& filter, std::uint64_t upFactor,
                     std::int64_t reach) {
  phases.filter = &filter;
  phases.upFactor = upFactor;
  phases.left = static_cast<double>(reach - 1);
  phases.length = 2 * reach;
  phases.b = std::numbers::pi * 2.0 * filter.cutoff;
  try {
    phases.cosines.resize(static_cast<std::size_t>(phases.length));
    phases.sines.resize(static_cast<std::size_t>(phases.length));
    phases.row.resize(static_cast<std::size_t>(phases.length));
    phases.positions.resize(static_cast<std::size_t>(phases.length));
    phases.windows.resize(static_cast<std::size_t>(phases.length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::int64_t j = 0; j < phases.length; ++j) {
    phases.cosines[j] = roundedCosine(static_cast<double>(j) * phases.b);
    phases.sines[j] = roundedSine(static_cast<double>(j) * phases.b);
  }
  return true;
}

// Samples phase p into phases.row and returns the factor that gives the
// row a DC gain of exactly 1, so that a constant input gives a constant
// output whatever the phase pattern.
double samplePhase(ExactPhases& phases, std::int64_t p) {
  const LowpassPrototype& filter = *phases.filter;
  const double frac = static_cast<double>(p) / static_cast<double>(phases.upFactor);
  const double a = phases.b * (phases.left + frac);
  const double sinA = roundedSine(a);
  const double cosA = roundedCosine(a);
  for (std::int64_t j = 0; j < phases.length; ++j)
    phases.positions[j] = phases.left + frac - static_cast<double>(j);
  filter.windows(phases.positions.data(), phases.length, phases.windows.data());
  double sum = 0;
  for (std::int64_t j = 0; j < phases.length; ++j) {
    const double t = phases.positions[j];
    const double x = 2.0 * filter.cutoff * t;
    const double sinc =
        x == 0.0 ? 1.0
                 : (sinA * phases.cosines[j] - cosA * phases.sines[j]) / (std::numbers::pi * x);
    phases.row[j] = 2.0 * filter.cutoff * sinc * phases.windows[j];
    sum += phases.row[j];
  }
  return sum != 0.0 ? 1.0 / sum : 1.0;
}

// One row per phase, each the prototype's samples as they are.
template <typename T>
bool buildExactRows(PolyphaseTable<T>& table, const LowpassPrototype& filter,
                    std::uint64_t upFactor, std::int64_t reach) {
  const auto L = static_cast<std::int64_t>(upFactor);
  table.rows = L;
  table.taps = padded(2 * reach);
  ExactPhases phases;
  if (!allocate(table, L * table.taps) || !openExactPhases(phases, filter, upFactor, reach))
    return false;
  const std::int64_t length = phases.length;
  // Row L - p is row p reversed (the prototype is even), so only the first
  // half of the rows is sampled.
  for (std::int64_t p = 0; p <= L / 2; ++p) {
    const double norm = samplePhase(phases, p);
    T* out = table.coefficients.data() + p * table.taps;
    for (std::int64_t j = 0; j < length; ++j) out[j] = static_cast<T>(phases.row[j] * norm);
    if (p > 0 && L - p != p) {
      T* mirror = table.coefficients.data() + (L - p) * table.taps;
      for (std::int64_t j = 0; j < length; ++j) mirror[length - 1 - j] = out[j];
    }
  }
  return true;
}

// The folded rows of L = 1 and 2: `taps` pair coefficients per row, then
// (row 0 only) its centre coefficient, rows kTapAlignment + taps apart.
// Row 0 is even about j = leftTaps (pairs d = 1..leftTaps before and
// after, then the centre); row 1 of L = 2 about leftTaps + 0.5 (pairs e =
// 0..leftTaps at leftTaps - e and leftTaps + 1 + e).
template <typename T>
bool buildFoldedRows(PolyphaseTable<T>& table, const LowpassPrototype& filter,
                     std::uint64_t upFactor, std::int64_t reach) {
  const auto L = static_cast<std::int64_t>(upFactor);
  table.rows = L;
  table.symmetric = true;
  table.taps = padded(reach);
  ExactPhases phases;
  if (!allocate(table, L * (table.taps + kTapAlignment)) ||
      !openExactPhases(phases, filter, upFactor, reach))
    return false;
  const std::vector<double>& row = phases.row;
  const std::int64_t centre = table.leftTaps;
  const double norm0 = samplePhase(phases, 0);
  T* out = table.coefficients.data();
  for (std::int64_t d = 1; d <= centre; ++d)
    out[d - 1] = static_cast<T>(0.5 * (row[centre + d] + row[centre - d]) * norm0);
  out[table.taps] = static_cast<T>(row[centre] * norm0);
  if (L == 1) return true;
  const double norm1 = samplePhase(phases, 1);
  out += table.taps + kTapAlignment;
  for (std::int64_t e = 0; e <= centre; ++e)
    out[e] = static_cast<T>(0.5 * (row[centre - e] + row[centre + 1 + e]) * norm1);
  return true;
}

// `rows` sets of four coefficient rows per input sample: the cubic in the
// fraction between set p and p + 1 for every tap.
template <typename T>
bool buildCubicRows(PolyphaseTable<T>& table, const LowpassPrototype& filter, double scale,
                    std::int64_t reach) {
  table.polynomials = 4;
  table.rows = interpolatedPhases(scale, sizeof(T) == sizeof(double));
  table.taps = padded(2 * reach);
  if (!allocate(table, table.rows * 4 * table.taps)) return false;
  const double left = static_cast<double>(table.leftTaps);
  const double width = 1.0 / static_cast<double>(table.rows);
  for (std::int64_t p = 0; p < table.rows; ++p) {
    T* base = table.coefficients.data() + p * 4 * table.taps;
    const double start = static_cast<double>(p) * width;
    for (std::int64_t j = 0; j < 2 * reach; ++j) {
      double poly[4];
      fitCubic(filter, left + start - j, width, poly);
      for (int k = 0; k < 4; ++k) base[k * table.taps + j] = static_cast<T>(poly[k]);
    }
  }
  return true;
}

}  // namespace

template <typename T>
bool buildPolyphaseTable(PolyphaseTable<T>& table, const LowpassPrototype& filter,
                         std::uint64_t upFactor, double scale) {
  table = PolyphaseTable<T>{};
  const auto reach = static_cast<std::int64_t>(std::ceil(filter.halfWidth));
  table.leftTaps = reach - 1;
  table.span = padded(2 * reach);
  const bool exact =
      upFactor <= static_cast<std::uint64_t>(kExactTableBudget) &&
      static_cast<std::int64_t>(upFactor) * table.span * static_cast<std::int64_t>(sizeof(T)) <=
          kExactTableBudget;
  if (!exact) return buildCubicRows(table, filter, scale, reach);
  if (upFactor <= 2) return buildFoldedRows(table, filter, upFactor, reach);
  return buildExactRows(table, filter, upFactor, reach);
}

template bool buildPolyphaseTable<float>(PolyphaseTable<float>&, const LowpassPrototype&,
                                         std::uint64_t, double);
template bool buildPolyphaseTable<double>(PolyphaseTable<double>&, const LowpassPrototype&,
                                          std::uint64_t, double);

namespace {

struct TableKey {
  PrototypeKey filter;
  std::uint64_t upFactor = 0;
  double scale = 0;

  friend bool operator==(const TableKey&, const TableKey&) = default;
};

}  // namespace

template <typename T>
DesignCache<TableKey, PolyphaseTable<T>>& tableCache() {
  static DesignCache<TableKey, PolyphaseTable<T>> cache;
  return cache;
}

void forgetPolyphaseTables() {
  tableCache<float>().forget();
  tableCache<double>().forget();
}

template <typename T>
bool obtainPolyphaseTable(PolyphaseTable<T>& table, const LowpassPrototype& filter,
                          std::uint64_t upFactor, double scale) {
  return tableCache<T>().obtain(
      {prototypeKey(filter), upFactor, scale}, table,
      [&](PolyphaseTable<T>& out) { return buildPolyphaseTable(out, filter, upFactor, scale); });
}

template bool obtainPolyphaseTable<float>(PolyphaseTable<float>&, const LowpassPrototype&,
                                          std::uint64_t, double);
template bool obtainPolyphaseTable<double>(PolyphaseTable<double>&, const LowpassPrototype&,
                                           std::uint64_t, double);
