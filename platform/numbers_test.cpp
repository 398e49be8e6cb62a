/*
 * Compares RoundHalfAway with std::round on halves, signed zeros, values around 2^52 and
 * infinities, with NaN checked apart.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform {
namespace {

TEST(NumbersTest, RoundHalfAwayAgreesWithTheLibrarysRoundBitForBit) {
  // 0.49999999999999994 is the largest double below 0.5, where adding 0.5 and truncating would
  // wrongly give 1. 4503599627370495.5 is the last half below 2^52, where the function hands over
  // to std::round.
  const double kValues[] = {0.0,
                            -0.0,
                            0.3,
                            -0.3,
                            0.5,
                            -0.5,
                            2.5,
                            -2.5,
                            0.49999999999999994,
                            -0.49999999999999994,
                            1749.5,
                            950.0000000000001,
                            -1599.6,
                            4503599627370495.5,
                            4503599627370496.0,
                            -4503599627370497.0,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  for (const double value : kValues) {
    SCOPED_TRACE(value);
    const double expected = std::round(value);
    const double got = RoundHalfAway(value);
    EXPECT_EQ(got, expected);
    // 0.0 equals -0.0 in a comparison, so the sign needs its own check, as for -0.3.
    EXPECT_EQ(std::signbit(got), std::signbit(expected));
  }
  // NaN never equals itself, so it cannot go through the loop.
  EXPECT_TRUE(std::isnan(RoundHalfAway(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace platform
