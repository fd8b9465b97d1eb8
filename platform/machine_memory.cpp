/*
 * Starts from SIZE_MAX and lowers it by each figure the system gives; a failed query leaves it as
 * it was.
 */
#include "platform/machine_memory.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdint>

size_t machine_memory() {
  size_t most = SIZE_MAX;
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    // Widened before adding and scaling, so neither step can wrap.
    const unsigned __int128 total = (static_cast<unsigned __int128>(info.totalram) + info.totalswap) * info.mem_unit;
    most = total > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(total);
  }
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    most = std::min(most, static_cast<size_t>(limit.rlim_cur));
  return most;
}
