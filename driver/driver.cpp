#include "driver/driver.h"

#include <cstdio>

const char kBanner[] = "Quilltex 1.0  -  GIF pictures into text art";
const char kPressReturn[] = "Press return to quit";
const char default_homedir[] = ".";
const char* homedir = default_homedir;

namespace {

constexpr int32_t kCellWidth = 8;
constexpr int32_t kCellHeight = 14;

int32_t round_up(int32_t size, int32_t step) {
  return size % step == 0 ? size : size + step - size % step;
}

const char* unit(long count, const char* singular, const char* plural) {
  return count <= 1 && count != 0 ? singular : plural;
}

}  // namespace

void round_to_cells(int32_t width, int32_t height, int32_t& cell_width, int32_t& cell_height) {
  cell_width = round_up(width, kCellWidth);
  cell_height = round_up(height, kCellHeight);
}

void format_time_taken(long elapsed, char* buffer, size_t size) {
  const long seconds = elapsed % 60;
  const long minutes = (elapsed / 60) % 60;
  const long hours = elapsed / 3600;
  std::snprintf(buffer, size, "%ld %s, %2ld %s, %2ld %s", hours, unit(hours, "hour", "hours"),
                minutes, unit(minutes, "minute", "minutes"), seconds,
                unit(seconds, "second", "seconds"));
}
