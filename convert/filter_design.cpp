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

double LowpassPrototype::value(double t) const {
  const double w = window(t);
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
