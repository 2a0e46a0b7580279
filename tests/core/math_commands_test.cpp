// The math commands: degree conversions, domain guards, modulo without division faults, box
// overlap and the min/max family.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>

#include "core/math_commands.h"

using namespace vantrel;

namespace {
// A quiet NaN used to probe how floatModulo and maxIntOfDouble treat a NaN argument.
const double NaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(MathCommands, TrigonometryWorksInDegrees) {
  EXPECT_DOUBLE_EQ(sinDeg(90), 1);
  EXPECT_DOUBLE_EQ(cosDeg(180), -1);
  EXPECT_NEAR(sinDeg(30), 0.5, 1e-15);
  EXPECT_NEAR(tanDeg(45), 1, 1e-15);
  EXPECT_DOUBLE_EQ(atan2Deg(1, 1), 45);
  EXPECT_DOUBLE_EQ(atan2Deg(0, -1), 180);
  // The inverse functions scale the radian result by 180/pi written as 57.29577951308232. The
  // check compares against that same product.
  EXPECT_DOUBLE_EQ(asinDeg(0.5), std::asin(0.5) * 57.29577951308232);
  EXPECT_DOUBLE_EQ(acosDeg(0.5), std::acos(0.5) * 57.29577951308232);
  // Exact equality holds only if the degree argument is multiplied by the factor
  // 0.017453292519943295 before the library sin is called.
  EXPECT_EQ(sinDeg(1), std::sin(0.017453292519943295)) << "the exact factor pi/180";
}

TEST(MathCommands, InverseTrigonometryClampsOutsideItsDomainWithoutTheLibrary) {
  struct Case {
    double x, asinResult, acosResult;
  };
  // Inputs at or above 1 give 90 and 0. Inputs at or below -1 give -90 and 180. The exact edges 1
  // and -1 are included.
  const Case cases[] = {{1, 90, 0}, {1.5, 90, 0}, {-1, -90, 180}, {-2, -90, 180}, {1e300, 90, 0}};
  for (const Case& c : cases) {
    // The library would report a domain error for |x| > 1; the guards never get there.
    errno = 0;
    EXPECT_EQ(asinDeg(c.x), c.asinResult) << c.x;
    EXPECT_EQ(acosDeg(c.x), c.acosResult) << c.x;
    EXPECT_EQ(errno, 0) << "no library call for " << c.x;
  }
}

TEST(MathCommands, SquareRootKeepsTheLibraryDomainError) {
  EXPECT_EQ(squareRoot(2.25), 1.5);
  EXPECT_EQ(squareRoot(0), 0);
  errno = 0;
  EXPECT_TRUE(std::isnan(squareRoot(-1)));
  // errno is checked only where the library reports math errors through errno. An implementation
  // may use floating-point exceptions instead.
  if (math_errhandling & MATH_ERRNO) {
    EXPECT_EQ(errno, EDOM);
  }
}

TEST(MathCommands, PowerAndLogarithm) {
  EXPECT_EQ(power(2, 10), 1024);
  EXPECT_EQ(power(9, 0.5), 3);
  EXPECT_DOUBLE_EQ(logNatural(std::exp(2.0)), 2);
  // The log of zero is an infinity. isinf accepts it whichever its sign.
  EXPECT_TRUE(std::isinf(logNatural(0)));
}

TEST(MathCommands, ModuloReturnsZeroForAZeroDivisor) {
  struct IntCase {
    int a, b, expected;
  };
  // The remainder takes the sign of the dividend, so -7 % 3 gives -1 and 7 % -3 gives 1. INT_MIN %
  // -1 would overflow as a plain % and must give 0 here. INT_MAX % INT_MIN gives INT_MAX because
  // INT_MAX is smaller in size than the divisor.
  const IntCase intCases[] = {{7, 0, 0},   {7, 3, 1},          {-7, 3, -1},  {7, -3, 1},
                              {-7, -3, -1}, {INT_MIN, -1, 0},  {INT_MIN, 3, INT_MIN % 3},
                              {0, 5, 0},   {INT_MAX, INT_MIN, INT_MAX}};
  for (const IntCase& c : intCases) {
    EXPECT_EQ(intModulo(c.a, c.b), c.expected) << c.a << " % " << c.b;
  }
  EXPECT_EQ(floatModulo(7.5, 0), 0);
  // A negative zero divisor counts as zero too and gives 0, not the NaN that fmod returns.
  EXPECT_EQ(floatModulo(7.5, -0.0), 0);
  EXPECT_EQ(floatModulo(7.5, 2), 1.5);
  EXPECT_EQ(floatModulo(-7.5, 2), -1.5);
  EXPECT_TRUE(std::isnan(floatModulo(7.5, NaN))) << "a NaN divisor goes to fmod";
}

TEST(MathCommands, NumberTextLengthCountsTheNumberText) {
  // The length is that of the number written as text: 100.0 counts as "100", -0.25 is five
  // characters and INT_MIN is "-2147483648", eleven characters.
  EXPECT_EQ(numberTextLength(1.5), 3);
  EXPECT_EQ(numberTextLength(100), 3);
  EXPECT_EQ(numberTextLength(100.0), 3);
  EXPECT_EQ(numberTextLength(-0.25), 5);
  EXPECT_EQ(numberTextLength(1e20), 5);  // "1e+20"
  EXPECT_EQ(numberTextLength(INT_MIN), 11);
}

TEST(MathCommands, BoxesOverlapWhenTheirSpansShareAPixel) {
  struct Case {
    int x1, y1, w1, h1, x2, y2, w2, h2, expected;
    const char* what;
  };
  // A positive size w covers x to x+w-1. A size of 0 or -1 covers only x. A negative size covers
  // x+w+1 to x, so width -5 at 10 covers 6 to 10 and height -12 at 20 covers 9 to 20. Two boxes
  // overlap when both their column and row spans share a value.
  const Case cases[] = {
      {0, 0, 10, 10, 9, 9, 5, 5, 1, "corner pixel 9,9 shared"},
      {0, 0, 10, 10, 10, 10, 5, 5, 0, "touching at 10,10 only"},
      {0, 0, 10, 10, 10, 0, 5, 5, 0, "side by side"},
      {0, 0, 10, 10, 2, 2, 3, 3, 1, "contained"},
      {2, 2, 3, 3, 0, 0, 10, 10, 1, "containing"},
      {5, 0, 0, 1, 5, 0, 1, 1, 1, "width 0 covers one column"},
      {5, 0, 0, 1, 6, 0, 1, 1, 0, "width 0 covers only its start column"},
      {10, 0, -5, 1, 6, 0, 1, 1, 1, "width -5 covers columns 6..10"},
      {10, 0, -5, 1, 5, 0, 1, 1, 0, "column 5 is left of a box of width -5 at 10"},
      {0, 0, 10, 10, 0, 10, 10, -1, 0, "height -1 covers only its start row 10"},
      {0, 0, 10, 10, 0, 10, 10, -2, 1, "height -2 covers rows 9..10"},
      {0, 0, 10, 10, 3, 20, 2, -12, 1, "height -12 reaches back to row 9"},
      {0, 0, 10, 10, 3, 20, 2, -11, 0, "height -11 reaches back to row 10 only"},
      {INT_MAX, 0, INT_MAX, 1, 0, 0, 1, 1, 0, "far edge beyond the int range"},
      {INT_MIN, 0, INT_MIN, 1, INT_MIN, 0, 1, 1, 1, "negative size at the low end"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(boxesOverlap(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2), c.expected) << c.what;
    // Overlap must not depend on argument order, so every case is checked again with the two boxes
    // swapped.
    EXPECT_EQ(boxesOverlap(c.x2, c.y2, c.w2, c.h2, c.x1, c.y1, c.w1, c.h1), c.expected)
        << c.what << " (boxes swapped)";
  }
}

TEST(MathCommands, MinimumAndMaximum) {
  EXPECT_EQ(maxDouble(1.5, -2), 1.5);
  EXPECT_EQ(minDouble(1.5, -2), -2);
  EXPECT_EQ(maxInt(INT_MIN, 3), 3);
  EXPECT_EQ(minInt(INT_MIN, 3), INT_MIN);
  // The larger argument is truncated toward zero. 7.9 gives 7, -2.9 gives -2, a value too large
  // saturates at INT_MAX, and a NaN gives 0.
  EXPECT_EQ(maxIntOfDouble(3, 7.9), 7);
  EXPECT_EQ(maxIntOfDouble(-3, -2.9), -2) << "truncation toward zero";
  EXPECT_EQ(maxIntOfDouble(5, 5.99), 5);
  EXPECT_EQ(maxIntOfDouble(0, 1e300), INT_MAX) << "saturates instead of overflowing";
  EXPECT_EQ(maxIntOfDouble(-4, NaN), 0);
  EXPECT_EQ(maxIntOfDouble(INT_MIN, -1e300), INT_MIN);
}
