/*
 * Checks how a number of elapsed seconds is split and worded as hours, minutes and seconds, and
 * how two clock times become that number.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 3725 is 3600 + 2 * 60 + 5. The singular is used for exactly 1, and hours run on past a day, so
// 90061 gives 25.
TEST(Driver, TimeLine) {
  const struct {
    long elapsed;
    const char* line;
  } cases[] = {
      {0, "0 hours,  0 minutes,  0 seconds"},    {1, "0 hours,  0 minutes,  1 second"},
      {60, "0 hours,  1 minute,  0 seconds"},    {61, "0 hours,  1 minute,  1 second"},
      {3725, "1 hour,  2 minutes,  5 seconds"},  {7322, "2 hours,  2 minutes,  2 seconds"},
      {3599, "0 hours, 59 minutes, 59 seconds"}, {90061, "25 hours,  1 minute,  1 second"},
  };
  for (const auto& c : cases) {
    char buffer[80];
    format_time_taken(c.elapsed, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.line) << c.elapsed << " seconds";
  }
}

// 3000000000 is beyond a signed 32-bit value; it gives 833333 hours with 1200 seconds, or 20
// minutes, left over.
TEST(Driver, TimeTakenIsNeverNegativeAndNeedsNoThirtyTwoBits) {
  const struct {
    time_t start, end;
    const char* line;
  } cases[] = {
      {100, 105, "0 hours,  0 minutes,  5 seconds"},
      {105, 100, "0 hours,  0 minutes,  0 seconds"},  // the clock stepped back
      {0, 3000000000, "833333 hours, 20 minutes,  0 seconds"},
  };
  for (const auto& c : cases) {
    char buffer[80];
    format_time_taken(elapsed_seconds(c.start, c.end), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.line) << c.start << " to " << c.end;
  }
}

}  // namespace
