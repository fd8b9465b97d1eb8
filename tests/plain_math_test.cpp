// The program's own rounding and exponential give what the maths library gives,
// wherever the program uses them.
#include "convert/plain_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "convert/match/shade_match.h"

namespace {

TEST(PlainMath, RoundsAsTheLibraryRounds) {
  // Chosen for where adding 0.5 and truncating goes astray: 0.49999999999999994 + 0.5 rounds to 1,
  // yet the answer is 0. Halves of both signs must move away from zero, 2.5 to 3 and -1.5 to -2.
  const double values[] = {0,
                           0.25,
                           0.5,
                           1.5,
                           2.5,
                           -0.5,
                           -1.5,
                           0.49999999999999994,
                           -0.49999999999999994,
                           1e9 + 0.5,
                           -1e9 - 0.5,
                           4503599627370495.5,
                           9007199254740993.0,
                           1023.4999999999999};
  for (const double x : values) EXPECT_EQ(round_half_away(x), std::lround(x)) << x;
  // A fixed seed, so a failure comes back on the next run.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> any(-70000, 70000);
  for (int i = 0; i < 100000; ++i) {
    const double x = any(random);
    ASSERT_EQ(round_half_away(x), std::lround(x)) << x;
  }
}

TEST(PlainMath, ExponentialIsTheLibrarysAtEveryShadeKernelDistance) {
  const double sigma = kShadeBlur * std::sqrt(2.0);
  // Every whole number up to the cell's squared diagonal, which takes in each squared distance
  // between two of its pixels.
  for (int d2 = 0; d2 <= kCellWidth * kCellWidth + kCellHeight * kCellHeight; ++d2) {
    const double x = -d2 / (2 * sigma * sigma);
    EXPECT_EQ(exponential(x), std::exp(x)) << "distance squared " << d2;
  }
  // Elsewhere within a unit in the last place.
  std::mt19937 random(4);
  // Within this range exp neither overflows nor becomes subnormal.
  std::uniform_real_distribution<double> any(-700, 700);
  for (int i = 0; i < 100000; ++i) {
    const double x = any(random), e = std::exp(x);
    // The allowance is the gap from e to the next double above it.
    ASSERT_LE(std::fabs(exponential(x) - e), std::nextafter(e, INFINITY) - e) << x;
  }
}

}  // namespace
