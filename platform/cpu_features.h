// What the processor can do beyond the baseline, asked once, and how many this process
// may run on.
#pragma once

#include <sched.h>

// Whether the AVX2 paths may run.
inline bool has_avx2() {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

// The processors this process may run on (1 when that cannot be told).
inline long processors_available() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}
