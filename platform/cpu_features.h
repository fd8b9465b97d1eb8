// What the processor can do beyond the baseline, asked once.
#pragma once

// Whether the AVX2 paths may run.
inline bool has_avx2() {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}
