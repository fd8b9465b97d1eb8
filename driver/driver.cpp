#include "driver/driver.h"

#include <cstdio>

namespace {

const char* unit(long count, const char* singular, const char* plural) {
  return count <= 1 && count != 0 ? singular : plural;
}

}  // namespace

void format_time_taken(long elapsed, char* buffer, size_t size) {
  const long seconds = elapsed % 60;
  const long minutes = (elapsed / 60) % 60;
  const long hours = elapsed / 3600;
  std::snprintf(buffer, size, "%ld %s, %2ld %s, %2ld %s", hours, unit(hours, "hour", "hours"), minutes,
                unit(minutes, "minute", "minutes"), seconds, unit(seconds, "second", "seconds"));
}
