#include "convert/polyphase_table.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "convert/design_cache.h"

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
    x[i] = 0.5 - 0.5 * std::cos((2.0 * i + 1.0) * std::numbers::pi / (2.0 * kPoints));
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

}  // namespace

template <typename T>
bool buildPolyphaseTable(PolyphaseTable<T>& table, const LowpassPrototype& filter,
                         std::uint64_t upFactor, double scale) {
  const auto reach = static_cast<std::int64_t>(std::ceil(filter.halfWidth));
  table.leftTaps = reach - 1;
  table.taps = (2 * reach + kTapAlignment - 1) / kTapAlignment * kTapAlignment;
  const bool exact =
      upFactor <= static_cast<std::uint64_t>(kExactTableBudget) &&
      static_cast<std::int64_t>(upFactor) * table.taps * static_cast<std::int64_t>(sizeof(T)) <=
          kExactTableBudget;
  table.polynomials = exact ? 1 : 4;
  table.span = table.taps;
  table.symmetric = exact && upFactor <= 2;
  table.rows = exact ? static_cast<std::int64_t>(upFactor)
                     : interpolatedPhases(scale, sizeof(T) == sizeof(double));
  try {
    // One spare entry for a folded row's centre coefficient, which follows
    // its pair coefficients and can fall past a short row's padding.
    table.coefficients.assign(
        static_cast<std::size_t>(table.rows * table.polynomials * table.taps + 1), T(0));
  } catch (const std::bad_alloc&) {
    return false;
  }
  const double left = static_cast<double>(table.leftTaps);
  if (exact) {
    // sin(pi x) for x = 2 fc (left + frac - j) is sin(a - j b): the row's
    // sin a and cos a with a table of sin and cos of j b, shared by all
    // rows, instead of a sine per coefficient.
    const std::int64_t span = 2 * reach;
    const double b = std::numbers::pi * 2.0 * filter.cutoff;
    std::vector<double> cosines, sines, row;
    try {
      cosines.resize(static_cast<std::size_t>(span));
      sines.resize(static_cast<std::size_t>(span));
      row.resize(static_cast<std::size_t>(span));
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (std::int64_t j = 0; j < span; ++j) {
      cosines[j] = std::cos(static_cast<double>(j) * b);
      sines[j] = std::sin(static_cast<double>(j) * b);
    }
    const auto L = static_cast<std::int64_t>(upFactor);
    if (table.symmetric) {
      // Folded rows: `taps` pair coefficients, then room for the centre.
      table.taps = (reach + kTapAlignment - 1) / kTapAlignment * kTapAlignment;
      try {
        table.coefficients.assign(static_cast<std::size_t>(L * (table.taps + kTapAlignment)), T(0));
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    // Row L - p is row p reversed (the prototype is even), so only the
    // first half of the rows is evaluated.
    for (std::int64_t p = 0; p <= L / 2; ++p) {
      const double frac = static_cast<double>(p) / static_cast<double>(upFactor);
      const double a = b * (left + frac);
      const double sinA = std::sin(a);
      const double cosA = std::cos(a);
      double sum = 0;
      for (std::int64_t j = 0; j < span; ++j) {
        const double t = left + frac - static_cast<double>(j);
        const double x = 2.0 * filter.cutoff * t;
        const double sinc =
            x == 0.0 ? 1.0 : (sinA * cosines[j] - cosA * sines[j]) / (std::numbers::pi * x);
        row[j] = 2.0 * filter.cutoff * sinc * filter.window(t);
        sum += row[j];
      }
      // Each phase gets a DC gain of exactly 1, so a constant input gives a
      // constant output whatever the phase pattern.
      const double norm = sum != 0.0 ? 1.0 / sum : 1.0;
      if (table.symmetric) {
        // Row 0 is even about j = leftTaps (pairs d = 1..leftTaps before and
        // after, then the centre); row 1 of L = 2 about leftTaps + 0.5
        // (pairs e = 0..leftTaps at leftTaps - e and leftTaps + 1 + e).
        const std::int64_t centre = table.leftTaps;
        T* out = table.coefficients.data() + p * (table.taps + kTapAlignment);
        if (p == 0) {
          for (std::int64_t d = 1; d <= centre; ++d)
            out[d - 1] = static_cast<T>(0.5 * (row[centre + d] + row[centre - d]) * norm);
          out[table.taps] = static_cast<T>(row[centre] * norm);
        } else {
          for (std::int64_t e = 0; e <= centre; ++e)
            out[e] = static_cast<T>(0.5 * (row[centre - e] + row[centre + 1 + e]) * norm);
        }
        continue;
      }
      T* out = table.coefficients.data() + p * table.taps;
      for (std::int64_t j = 0; j < span; ++j) out[j] = static_cast<T>(row[j] * norm);
      if (p > 0 && L - p != p) {
        T* mirror = table.coefficients.data() + (L - p) * table.taps;
        for (std::int64_t j = 0; j < span; ++j) mirror[span - 1 - j] = out[j];
      }
    }
    return true;
  }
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
std::int64_t bytesOf(const PolyphaseTable<T>& table) {
  return static_cast<std::int64_t>(table.coefficients.size() * sizeof(T));
}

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
