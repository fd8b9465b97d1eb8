// What the processor can do beyond the baseline, asked once, and how many this process
// may run on.
#pragma once

#include <sched.h>

// (The C library's header is C: clang does not take it as C++.)
#if defined(__x86_64__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && !defined(__clang__)
#include <sys/platform/x86.h>
#define QUILLTEX_CPU_FEATURES_FROM_LIBC 1
#endif

// Whether the AVX2 paths may run. Where the C library has already asked the processor, as
// it does when it starts, its answer is taken: the compiler's own check asks again at
// start-up, each question a trip to the hypervisor in a virtual machine.
// A build with QUILLTEX_PLAIN_PATHS answers no, here and in has_fma: it takes the paths of a
// processor without AVX2, as a virtual machine's plainest processor model is, and the tests
// run them so.
inline bool has_avx2() {
#if defined(QUILLTEX_PLAIN_PATHS)
  return false;
#elif defined(QUILLTEX_CPU_FEATURES_FROM_LIBC)
  static const bool avx2 = CPU_FEATURE_ACTIVE(AVX2);
  return avx2;
#elif defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

// Whether fused multiply-adds may run beside AVX2: every processor known to have AVX2 has
// them, but they are a feature of their own.
inline bool has_fma() {
#if defined(QUILLTEX_PLAIN_PATHS)
  return false;
#elif defined(QUILLTEX_CPU_FEATURES_FROM_LIBC)
  static const bool fma = CPU_FEATURE_ACTIVE(FMA);
  return fma;
#elif defined(__x86_64__)
  static const bool fma = __builtin_cpu_supports("fma");
  return fma;
#else
  return false;
#endif
}

// The threads a conversion shares its work among at most, the main one included. Counting
// pixels is bound by memory: more threads than this cost more than they save.
constexpr long kMostThreads = 8;
// Matching once the picture is read is bound by arithmetic and has every processor to
// itself: up to this many threads take their share.
constexpr long kMostMatchingThreads = 16;

// The processors this process may run on (1 when that cannot be told).
inline long processors_available() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}
