#include <gtest/gtest.h>

#include <string>

#include "driver/driver.h"

namespace {

TEST(Driver, TimeLine) {
  const struct {
    long elapsed;
    const char* line;
  } cases[] = {
      {0, "0 hours,  0 minutes,  0 seconds"},  {1, "0 hours,  0 minutes,  1 second"},
      {60, "0 hours,  1 minute,  0 seconds"},  {61, "0 hours,  1 minute,  1 second"},
      {3725, "1 hour,  2 minutes,  5 seconds"}, {7322, "2 hours,  2 minutes,  2 seconds"},
      {3599, "0 hours, 59 minutes, 59 seconds"}, {90061, "25 hours,  1 minute,  1 second"},
  };
  for (const auto& c : cases) {
    char buffer[80];
    format_time_taken(c.elapsed, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.line) << c.elapsed << " seconds";
  }
}

TEST(Driver, RoundsUpToWholeCells) {
  const struct {
    int32_t w, h, cell_w, cell_h;
  } cases[] = {{1, 1, 8, 14}, {16, 28, 16, 28}, {17, 29, 24, 42}, {80, 100, 80, 112},
               {65535, 65535, 65536, 65548}, {8, 15, 8, 28}};
  for (const auto& c : cases) {
    int32_t w, h;
    round_to_cells(c.w, c.h, w, h);
    EXPECT_EQ(w, c.cell_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.cell_h) << c.w << "x" << c.h;
  }
}

TEST(Driver, BannerBeginsWithTheProgramName) { EXPECT_EQ(std::string(kBanner).rfind("Quilltex", 0), 0u); }

}  // namespace
