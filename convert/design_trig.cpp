#include "convert/design_trig.h"

#include <limits>

// The argument is reduced by multiples of pi/2 to r in about [-pi/4, pi/4],
// then sin r or cos r is summed as a Taylor series, both in double-double
// (an unevaluated sum hi + lo carrying about 106 bits) built from
// error-free transformations, and the sum is rounded to double once at the
// end. Without fused multiply-adds (the converter is compiled with
// -ffp-contract=off), every step is an IEEE operation whose rounding is
// the same everywhere.

namespace {

struct Pair {
  double hi;
  double lo;
};

// a + b exactly, for any a and b.
Pair twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, when |a| >= |b| (or a is zero).
Pair fastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a as two halves of 26 bits each, whose products are exact.
Pair split(double a) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double c = kSplitter * a;
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// a * b exactly (Dekker), for products far from overflow and underflow.
Pair twoProduct(double a, double b) {
  const double p = a * b;
  const Pair x = split(a);
  const Pair y = split(b);
  const double e = (((x.hi * y.hi - p) + x.hi * y.lo) + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

Pair multiply(Pair x, Pair y) {
  Pair p = twoProduct(x.hi, y.hi);
  p.lo += x.hi * y.lo + x.lo * y.hi;
  return fastTwoSum(p.hi, p.lo);
}

// x * y for a double y.
Pair multiply(Pair x, double y) {
  Pair p = twoProduct(x.hi, y);
  p.lo += x.lo * y;
  return fastTwoSum(p.hi, p.lo);
}

Pair add(Pair x, Pair y) {
  Pair s = twoSum(x.hi, y.hi);
  s.lo += x.lo + y.lo;
  return fastTwoSum(s.hi, s.lo);
}

Pair subtract(Pair x, double b) {
  Pair s = twoSum(x.hi, -b);
  s.lo += x.lo;
  return fastTwoSum(s.hi, s.lo);
}

// pi/2 as five parts of 27 bits and a sixth of 53 (about 188 bits in all):
// k times each of the first five is exact for |k| < 2^26, which
// kDesignTrigLimit keeps, and x - k * kHalfPi[0] is exact (the two are
// within a factor of two of each other).
constexpr double kHalfPi[6] = {0x1.921fb54p+0, 0x1.10b461p-30,    0x1.a62633p-58,
                               0x1.45c06ep-86, 0x1.cd129040p-115, -0x1.b1f77598338c0p-143};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// 1 / n! as double-double, for n = 2 ... 16: the terms of the series that
// reach the last bits of the double-double sum.
constexpr Pair kInverseFactorial[17] = {
    {0, 0},
    {0, 0},
    {0x1p-1, 0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
};
// 1 / n! for n = 17 ... 30 in double: at |r| <= pi/4 these terms are below
// 2^-53 of the sum, so a double's rounding of them stays below 2^-106.
constexpr double kSmallInverseFactorial[14] = {
    0x1.952c77030ad4ap-49,  0x1.6827863b97d97p-53, 0x1.2f49b46814157p-57, 0x1.e542ba4020225p-62,
    0x1.71b8ef6dcf572p-66,  0x1.0ce396db7f853p-70, 0x1.761b41316381ap-75, 0x1.f2cf01972f578p-80,
    0x1.3f3ccdd165fa9p-84,  0x1.88e85fc6a4e5ap-89, 0x1.d1ab1c2dccea3p-94, 0x1.0a18a2635085dp-98,
    0x1.259f98b4358adp-103, 0x1.3932c5047d60ep-108};

double smallInverseFactorial(int n) {
  return kSmallInverseFactorial[n - 17];
}

struct Reduced {
  Pair r;
  int quadrant;  // k mod 4, in [0, 4)
};

// x - k pi/2 with k the integer nearest x 2/pi.
Reduced reduce(double x) {
  // Adding and removing 1.5 * 2^52 rounds to the nearest integer.
  constexpr double kRound = 0x1.8p52;
  const double k = (x * kTwoOverPi + kRound) - kRound;
  // Within pi/4 of zero x is its own reduction (k * kHalfPi[i] would all
  // be zeros).
  if (k == 0.0) return {{x, 0.0}, 0};
  Pair r{x - k * kHalfPi[0], 0.0};
  for (int i = 1; i < 6; ++i) r = subtract(r, k * kHalfPi[i]);
  const auto n = static_cast<long long>(k);
  return {r, static_cast<int>(n & 3)};
}

Pair negated(Pair x) {
  return {-x.hi, -x.lo};
}

// Whether the term of r^n is added (true) or subtracted in the series of
// sin r (odd n) or cos r (even n).
bool termAdded(int n) {
  return (n / 2) % 2 == 0;
}

// sin r = r (1 - r^2 / 3! + r^4 / 5! - ...) to the r^29 term (cosine
// false), or cos r = 1 - r^2 / 2! + r^4 / 4! - ... to the r^30 term, of
// `Lanes` arguments side by side: the terms from r^doubleFrom on are summed
// in double, the earlier ones in double-double. Each lane's operations are
// those of one argument alone, in the same order (so the same bits); lanes
// side by side are independent chains that the processor overlaps.
//
// The full series (doubleFrom 17 or 18) is within about 2^-100 of the
// exact value. The quick one (doubleFrom 7 or 8) is within 2^-63 at
// |r| <= pi/4 at some six times less cost: its double terms start under
// 2^-14 of sin r and under 2^-17 of cos r, and their sum in double is off
// by less than 2^-48 of itself.
template <int Lanes>
void seriesLanes(const Pair* r, bool cosine, int doubleFrom, Pair* out) {
  Pair r2[Lanes], sum[Lanes];
  double tail[Lanes];
  for (int l = 0; l < Lanes; ++l) {
    r2[l] = multiply(r[l], r[l]);
    tail[l] = 0;
  }
  for (int n = cosine ? 30 : 29; n >= doubleFrom; n -= 2) {
    const double c = n >= 17 ? smallInverseFactorial(n) : kInverseFactorial[n].hi;
    const double term = termAdded(n) ? c : -c;
    for (int l = 0; l < Lanes; ++l) tail[l] = term + r2[l].hi * tail[l];
  }
  for (int l = 0; l < Lanes; ++l) sum[l] = multiply(r2[l], tail[l]);
  for (int n = doubleFrom - 2; n >= (cosine ? 2 : 3); n -= 2) {
    const Pair c = termAdded(n) ? kInverseFactorial[n] : negated(kInverseFactorial[n]);
    for (int l = 0; l < Lanes; ++l) sum[l] = multiply(r2[l], add(c, sum[l]));
  }
  for (int l = 0; l < Lanes; ++l) {
    const Pair once = add(Pair{1.0, 0.0}, sum[l]);
    out[l] = cosine ? once : multiply(r[l], once);
  }
}

constexpr int kFullSine = 17;
constexpr int kFullCosine = 18;
constexpr int kQuickSine = 7;
constexpr int kQuickCosine = 8;

Pair series(Pair r, bool cosine, int doubleFrom) {
  Pair out;
  seriesLanes<1>(&r, cosine, doubleFrom, &out);
  return out;
}

// Whether every value within 2^-60 of x's own size of the normalised x
// (|lo| <= ulp(hi) / 2) rounds to x.hi: then the exact value, which the
// quick series put within 2^-63 of it, rounds there too, and so does the
// full series' sum, which lies within 2^-100 of the exact value. Rounding
// is monotonic, so the two ends of the interval decide.
bool roundsSurely(Pair x) {
  const double margin = (x.hi < 0 ? -x.hi : x.hi) * 0x1p-60;
  return x.hi + (x.lo + margin) == x.hi && x.hi + (x.lo - margin) == x.hi;
}

// The quick series' value rounded, or the full series' where that could
// round otherwise (about one argument in a few hundred); negated on ask.
double rounded(Pair quick, Pair r, bool cosine, bool negate) {
  if (!roundsSurely(quick)) quick = series(r, cosine, cosine ? kFullCosine : kFullSine);
  return negate ? -(quick.hi + quick.lo) : quick.hi + quick.lo;
}

// sin r (cosine false) or cos r, rounded.
double roundedSeries(Pair r, bool cosine, bool negate) {
  return rounded(series(r, cosine, cosine ? kQuickCosine : kQuickSine), r, cosine, negate);
}

constexpr int kLanes = 4;

bool inRange(double x) {
  return x >= -kDesignTrigLimit && x <= kDesignTrigLimit;
}

}  // namespace

double roundedSine(double x) {
  if (!inRange(x)) return std::numeric_limits<double>::quiet_NaN();
  // sin x rounds to x below 2^-26 (x^3 / 6 is under half an ulp of x); this
  // also keeps the sign of a zero.
  if (x > -0x1p-26 && x < 0x1p-26) return x;
  const Reduced red = reduce(x);
  return roundedSeries(red.r, red.quadrant % 2 != 0, red.quadrant >= 2);
}

double roundedCosine(double x) {
  if (!inRange(x)) return std::numeric_limits<double>::quiet_NaN();
  const Reduced red = reduce(x);
  return roundedSeries(red.r, red.quadrant % 2 == 0, red.quadrant == 1 || red.quadrant == 2);
}

void roundedSineAndCosine(double x, double& sine, double& cosine) {
  if (!inRange(x) || (x > -0x1p-26 && x < 0x1p-26)) {
    sine = roundedSine(x);
    cosine = roundedCosine(x);
    return;
  }
  const Reduced red = reduce(x);
  sine = roundedSeries(red.r, red.quadrant % 2 != 0, red.quadrant >= 2);
  cosine = roundedSeries(red.r, red.quadrant % 2 == 0, red.quadrant == 1 || red.quadrant == 2);
}

void roundedSinesAndCosines(const double* x, std::int64_t count, double* sines, double* cosines) {
  std::int64_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    bool ordinary = true;
    for (int l = 0; l < kLanes; ++l)
      ordinary = ordinary && inRange(x[i + l]) && !(x[i + l] > -0x1p-26 && x[i + l] < 0x1p-26);
    if (!ordinary) {
      for (int l = 0; l < kLanes; ++l) roundedSineAndCosine(x[i + l], sines[i + l], cosines[i + l]);
      continue;
    }
    Reduced red[kLanes];
    Pair r[kLanes], sine[kLanes], cosine[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      red[l] = reduce(x[i + l]);
      r[l] = red[l].r;
    }
    seriesLanes<kLanes>(r, false, kQuickSine, sine);
    seriesLanes<kLanes>(r, true, kQuickCosine, cosine);
    for (int l = 0; l < kLanes; ++l) {
      // As roundedSineAndCosine: sin x is the sine series in quadrants 0 and
      // 2, the cosine series in 1 and 3, and cos x the other.
      const int quadrant = red[l].quadrant;
      const bool even = quadrant % 2 == 0;
      sines[i + l] = rounded(even ? sine[l] : cosine[l], r[l], !even, quadrant >= 2);
      cosines[i + l] =
          rounded(even ? cosine[l] : sine[l], r[l], even, quadrant == 1 || quadrant == 2);
    }
  }
  for (; i < count; ++i) roundedSineAndCosine(x[i], sines[i], cosines[i]);
}
