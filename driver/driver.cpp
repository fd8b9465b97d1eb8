/*
 * Turns two clock readings into whole seconds, and a count of seconds into a line of hours,
 * minutes and seconds, each with its singular or plural word.
 */
#include "driver/driver.h"

#include <cstdio>

namespace {

const char* unit(int64_t count, const char* singular, const char* plural) {
  return count <= 1 && count != 0 ? singular : plural;
}

}  // namespace

int64_t elapsed_seconds(time_t start, time_t end) {
  const double seconds = difftime(end, start);
  if (!(seconds > 0)) return 0;
  // Converting a double beyond int64_t's range is undefined, so values from 9.2e18, just under
  // INT64_MAX, are capped.
  return seconds >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(seconds);
}

void format_time_taken(int64_t elapsed, char* buffer, size_t size) {
  if (elapsed < 0) elapsed = 0;
  const long long seconds = elapsed % 60;
  const long long minutes = (elapsed / 60) % 60;
  const long long hours = elapsed / 3600;
  std::snprintf(buffer, size, "%lld %s, %2lld %s, %2lld %s", hours, unit(hours, "hour", "hours"), minutes,
                unit(minutes, "minute", "minutes"), seconds, unit(seconds, "second", "seconds"));
}
