// The designs' own sine and cosine against values rounded correctly from a
// 300-bit evaluation (arguments that are hard for the reduction, close to
// a multiple of pi/2, and ones where a common maths library's result is an
// ulp off), bit for bit: the filters must be the same in every build.
#include "convert/design_trig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

struct TrigCase {
  const char* name;
  double x;
  double sine;
  double cosine;
};

// sin and cos of each x (a double) rounded to nearest from a
// multiple-precision evaluation.
constexpr TrigCase kCases[] = {
    {"pi/6", 0x1.0c152382d7366p-1, 0x1.0000000000000p-1, 0x1.bb67ae8584caap-1},
    {"pi/4", 0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
    {"pi/3", 0x1.0c152382d7366p+0, 0x1.bb67ae8584cabp-1, 0x1.ffffffffffffep-2},
    {"pi/2", 0x1.921fb54442d18p+0, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
    {"pi", 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1.0000000000000p+0},
    {"3 pi/2", 0x1.2d97c7f3321d2p+2, -0x1.0000000000000p+0, -0x1.a79394c9e8a0ap-53},
    {"0.5", 0x1.0000000000000p-1, 0x1.eaee8744b05f0p-2, 0x1.c1528065b7d50p-1},
    {"1", 0x1.0000000000000p+0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
    {"2^-20", 0x1.0000000000000p-20, 0x1.ffffffffffaabp-21, 0x1.ffffffffff000p-1},
    {"-2.5", -0x1.4000000000000p+1, -0x1.326af0dcfcab1p-1, -0x1.9a2f7ef858b7dp-1},
    {"1e5", 0x1.86a0000000000p+16, 0x1.24daa9c527e96p-5, -0x1.ffac3841b3da7p-1},
    {"-12345.678", -0x1.81cd6c8b43958p+13, 0x1.687d5890974a5p-1, 0x1.6b94c3bbe24b8p-1},
    {"99999.5", 0x1.869f800000000p+16, 0x1.055f282f41bdap-1, -0x1.b8428c9f69a31p-1},
    {"2^20 pi/2", 0x1.921fb54442d18p+20, -0x1.1a62633145c07p-34, 0x1.0000000000000p+0},
    {"near the limit", 0x1.7d783fc000000p+26, 0x1.9e48379b16e88p-1, 0x1.2cdb23ebc4568p-1},
    {"a library's miss", -0x1.2deef06670864p+14, -0x1.9a2dd0731bb63p-3, -0x1.f5a03d1d76959p-1},
    {"a library's miss", 0x1.296a3a2fe4b20p+16, -0x1.f994431655cd1p-1, 0x1.435369724348bp-3},
    {"near 58285 pi/2", 0x1.65a1dd290660fp+16, 0x1.0000000000000p+0, 0x1.049c6e4971285p-52},
    {"near 29327 pi/2", 0x1.67e57cdd4dc54p+15, -0x1.0000000000000p+0, 0x1.396f53352c401p-53},
};

std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

TEST(DesignTrig, CorrectlyRoundedAtKnownValues) {
  for (const TrigCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bits(roundedSine(c.x)), bits(c.sine)) << std::hexfloat << roundedSine(c.x);
    EXPECT_EQ(bits(roundedCosine(c.x)), bits(c.cosine)) << std::hexfloat << roundedCosine(c.x);
    // Odd and even, to the bit.
    EXPECT_EQ(bits(roundedSine(-c.x)), bits(-c.sine));
    EXPECT_EQ(bits(roundedCosine(-c.x)), bits(c.cosine));
  }
}

TEST(DesignTrig, ZerosAndTinyArguments) {
  EXPECT_EQ(bits(roundedSine(0.0)), bits(0.0));
  EXPECT_EQ(bits(roundedSine(-0.0)), bits(-0.0));
  EXPECT_EQ(roundedCosine(0.0), 1.0);
  EXPECT_EQ(roundedCosine(-0.0), 1.0);
  // sin x rounds to x below 2^-26, cos x to 1 up to 2^-27; just below
  // 2^-26, x^2 / 2 is a hair over half an ulp below 1.
  for (const double x : {0x1p-27, -0x1.fffffffffffffp-27, 0x1p-1000, 0x1p-1074}) {
    EXPECT_EQ(roundedSine(x), x);
    EXPECT_EQ(roundedCosine(x), std::abs(x) <= 0x1p-27 ? 1.0 : 1.0 - 0x1p-53);
  }
}

TEST(DesignTrig, NanOutsideTheRange) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (const double x : {kDesignTrigLimit * 2, -kDesignTrigLimit * 2, kInfinity, -kInfinity,
                         std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(std::isnan(roundedSine(x)));
    EXPECT_TRUE(std::isnan(roundedCosine(x)));
  }
  EXPECT_FALSE(std::isnan(roundedSine(kDesignTrigLimit)));
  EXPECT_FALSE(std::isnan(roundedCosine(-kDesignTrigLimit)));
}

// Most arguments take a shorter series and fall back to the full one only
// near a rounding boundary; the pair function shares the reduction. Over a
// sweep of the arguments designs use (multiples of a step up to a few
// thousand, and small ones), both give the bits of the single calls, and
// the single calls stay odd and even.
TEST(DesignTrig, PairAndSingleCallsAgreeOverASweep) {
  for (int i = -20000; i <= 20000; ++i) {
    for (const double x : {i * 0.1234567, i * 1.0e-5, -3.14159265358979 * i / 4096.0}) {
      double sine = 0, cosine = 0;
      roundedSineAndCosine(x, sine, cosine);
      ASSERT_EQ(bits(sine), bits(roundedSine(x))) << std::hexfloat << x;
      ASSERT_EQ(bits(cosine), bits(roundedCosine(x))) << std::hexfloat << x;
      ASSERT_EQ(bits(roundedSine(-x)), bits(-sine)) << std::hexfloat << x;
    }
  }
  for (const TrigCase& c : kCases) {
    double sine = 0, cosine = 0;
    roundedSineAndCosine(c.x, sine, cosine);
    EXPECT_EQ(bits(sine), bits(c.sine)) << c.name;
    EXPECT_EQ(bits(cosine), bits(c.cosine)) << c.name;
  }
}

// Many arguments at once (side by side in groups, a rest after them, and
// groups holding a tiny, a zero or an out-of-range argument) give the bits
// of the single calls.
TEST(DesignTrig, ManyAtOnceAreTheSingleCalls) {
  std::vector<double> x;
  for (const TrigCase& c : kCases) x.push_back(c.x);
  for (int i = -3000; i <= 3000; ++i) x.push_back(i * 0.731);
  for (int i = 0; i < 4096; ++i) x.push_back(-3.141592653589793 * i / 4096.0);
  x.insert(x.begin() + 8, {0.0, -0.0, 0x1p-40, kDesignTrigLimit * 4});
  x.push_back(0.25);
  std::vector<double> sines(x.size()), cosines(x.size());
  roundedSinesAndCosines(x.data(), static_cast<std::int64_t>(x.size()), sines.data(),
                         cosines.data());
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(roundedSine(x[i]))) {
      EXPECT_TRUE(std::isnan(sines[i]) && std::isnan(cosines[i]));
      continue;
    }
    ASSERT_EQ(bits(sines[i]), bits(roundedSine(x[i]))) << std::hexfloat << x[i];
    ASSERT_EQ(bits(cosines[i]), bits(roundedCosine(x[i]))) << std::hexfloat << x[i];
  }
}

}  // namespace
