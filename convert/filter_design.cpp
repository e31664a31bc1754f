#include "convert/filter_design.h"

#include <cmath>
#include <numbers>

#include "convert/design_trig.h"

namespace {

// 1 / k^2 for the series below, so that it multiplies instead of divides.
struct InverseSquares {
  double values[128];
  constexpr InverseSquares() : values() {
    for (int k = 1; k < 128; ++k) values[k] = 1.0 / (static_cast<double>(k) * k);
  }
};
constexpr InverseSquares kInverseSquares;

// Modified Bessel function of the first kind, order 0, by its power series;
// for the arguments a Kaiser window uses (below 25) the terms fall under
// double precision well within 128 of them.
double besselI0(double x) {
  const double quarterSquare = x * x * 0.25;
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 128; ++k) {
    term *= quarterSquare * kInverseSquares.values[k];
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// besselI0 at four arguments side by side: four independent chains of
// multiplies and additions, which the processor overlaps, instead of one
// at a time. Each lane's sum is besselI0's to the bit: a lane that has met
// besselI0's stopping condition only adds terms below a tenth of half an
// ulp of its sum (the terms fall from there on), which leave it unchanged.
void besselI0Four(const double x[4], double out[4]) {
  double quarterSquare[4], term[4], sum[4];
  for (int l = 0; l < 4; ++l) {
    quarterSquare[l] = x[l] * x[l] * 0.25;
    term[l] = 1.0;
    sum[l] = 1.0;
  }
  for (int k = 1; k < 128; ++k) {
    bool done = true;
    for (int l = 0; l < 4; ++l) {
      term[l] *= quarterSquare[l] * kInverseSquares.values[k];
      sum[l] += term[l];
      done = done && term[l] < sum[l] * 1e-17;
    }
    if (done) break;
  }
  for (int l = 0; l < 4; ++l) out[l] = sum[l];
}

}  // namespace

FilterShape filterShapeForBits(std::uint32_t targetBits) {
  FilterShape shape;
  shape.stopEdge = 1.0;
  if (targetBits <= 8) {
    shape.attenuationDb = 98;
    shape.passEdge = 0.95;
  } else if (targetBits <= 16) {
    shape.attenuationDb = 148;
    shape.passEdge = 0.945;
  } else {
    shape.attenuationDb = 172;
    shape.passEdge = 0.945;
  }
  return shape;
}

double LowpassPrototype::window(double t) const {
  const double u = t / halfWidth;
  if (u <= -1.0 || u >= 1.0) return 0.0;
  return besselI0(beta * std::sqrt(1.0 - u * u)) * inverseI0Beta;
}

void LowpassPrototype::windows(const double* t, std::int64_t n, double* out) const {
  std::int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    double x[4];
    bool inside = true;
    for (int l = 0; l < 4; ++l) {
      const double u = t[i + l] / halfWidth;
      inside = inside && u > -1.0 && u < 1.0;
      x[l] = inside ? beta * std::sqrt(1.0 - u * u) : 0.0;
    }
    if (!inside) {
      for (int l = 0; l < 4; ++l) out[i + l] = window(t[i + l]);
      continue;
    }
    double sums[4];
    besselI0Four(x, sums);
    for (int l = 0; l < 4; ++l) out[i + l] = sums[l] * inverseI0Beta;
  }
  for (; i < n; ++i) out[i] = window(t[i]);
}

double LowpassPrototype::value(double t) const {
  return valueWithWindow(t, window(t));
}

double LowpassPrototype::valueWithWindow(double t, double w) const {
  if (w == 0.0) return 0.0;
  const double x = 2.0 * cutoff * t;
  const double sinc = x == 0.0 ? 1.0 : roundedSine(std::numbers::pi * x) / (std::numbers::pi * x);
  return 2.0 * cutoff * sinc * w;
}

LowpassPrototype designLowpass(const FilterShape& shape, double scale) {
  // Kaiser's estimates: beta from the attenuation, and the length from the
  // attenuation and the transition width in cycles per sample (here per
  // sample of the lower rate, then lengthened by 1 / scale).
  const double a = shape.attenuationDb;
  const double transition = 0.5 * (shape.stopEdge - shape.passEdge);
  const double length = (a - 7.95) / (2.285 * 2.0 * std::numbers::pi * transition) + 1.0;
  LowpassPrototype filter;
  filter.beta = 0.1102 * (a - 8.7);
  filter.inverseI0Beta = 1.0 / besselI0(filter.beta);
  filter.halfWidth = 0.5 * length / scale;
  filter.cutoff = 0.25 * (shape.passEdge + shape.stopEdge) * scale;
  return filter;
}
