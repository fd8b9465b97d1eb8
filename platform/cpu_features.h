// What the processor can do beyond the baseline, asked once, and how many this process
// may run on.
#pragma once

// (The C library's header is C: clang does not take it as C++.)
#if defined(__x86_64__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && !defined(__clang__)
#include <sys/platform/x86.h>
#define QUILLTEX_CPU_FEATURES_FROM_LIBC 1
#endif

// Whether the AVX2 paths may run, fused multiply-adds beside them (every processor known to
// have AVX2 has them, but they are a feature of their own), and the AVX-512 paths, each by
// the features it uses. Where the C library has
// already asked the processor, as it does when it starts, its answer is taken: the
// compiler's own check asks again at start-up, each question a trip to the hypervisor in a
// virtual machine. A build with QUILLTEX_PLAIN_PATHS answers no to all: it takes the paths
// of a processor without AVX2, as a virtual machine's plainest processor model is, and the
// tests run them so. One with QUILLTEX_AVX2_PATHS answers no to AVX-512 alone, as most
// desktop processors would: the tests run the AVX2 paths that AVX-512 stands in for.
struct VectorFeatures {
  bool avx2 = false;
  bool fma = false;
  bool avx512_popcount = false;  // AVX-512's bit counts, on 256-bit registers too
  bool avx512_bytes = false;     // AVX-512's byte lookups (VBMI) and byte masks (BW)
  bool avx512_words = false;     // AVX-512's 16-bit arithmetic and lookups (BW)
  bool avx512_dot = false;       // AVX-512's sums of products (VNNI), with FMA beside them
};

inline const VectorFeatures& vector_features() {
  static const VectorFeatures features = [] {
    VectorFeatures found;
#if defined(QUILLTEX_PLAIN_PATHS)
#elif defined(QUILLTEX_CPU_FEATURES_FROM_LIBC)
    found.avx2 = CPU_FEATURE_ACTIVE(AVX2);
    found.fma = CPU_FEATURE_ACTIVE(FMA);
    found.avx512_popcount = found.avx2 && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512VL) &&
                            CPU_FEATURE_ACTIVE(AVX512_VPOPCNTDQ);
    found.avx512_bytes =
        found.avx2 && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512_VBMI);
    found.avx512_words = found.avx2 && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
    found.avx512_dot = found.avx2 && found.fma && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512_VNNI);
#elif defined(__x86_64__)
    found.avx2 = __builtin_cpu_supports("avx2");
    found.fma = __builtin_cpu_supports("fma");
    found.avx512_popcount = found.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512vpopcntdq");
    found.avx512_bytes = found.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512vbmi");
    found.avx512_words = found.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    found.avx512_dot =
        found.avx2 && found.fma && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vnni");
#endif
#if defined(QUILLTEX_AVX2_PATHS)
    found.avx512_popcount = found.avx512_bytes = found.avx512_words = found.avx512_dot = false;
#endif
    return found;
  }();
  return features;
}

inline bool has_avx2() { return vector_features().avx2; }
inline bool has_fma() { return vector_features().fma; }
inline bool has_avx512_popcount() { return vector_features().avx512_popcount; }
inline bool has_avx512_bytes() { return vector_features().avx512_bytes; }
inline bool has_avx512_words() { return vector_features().avx512_words; }
inline bool has_avx512_dot() { return vector_features().avx512_dot; }
