// The lengths the shortlists bound their glyphs with, rounded up: a square root, a float no
// less than a double, and the length of a cell's projection onto the outline's patterns.
#pragma once

#include <bit>
#include <cstdint>

#include "convert/match/shade_shortlist.h"

#if defined(__x86_64__)
#include <immintrin.h>

inline double square_root(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x))); }

// x >= 0 as a float no less than x. Without a branch: whether the nearest float is below
// x is a coin toss, and each cell asks twice.
inline float float_up(double x) {
  const float f = static_cast<float>(x);
  return std::bit_cast<float>(std::bit_cast<uint32_t>(f) + static_cast<uint32_t>(static_cast<double>(f) < x));
}

inline float root_up(double x) { return float_up(square_root(x) * (1 + 0x1p-40)); }

// v'(QQ')^-1 v in doubles, four rows of the inverse at a time: the length of the cell's
// projection onto the patterns, squared.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline double held_of(__m256i v, const ShadeShortlist& list) {
  const __m256d low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
  const __m256d high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
  alignas(32) double each[kOutlineTerms];
  _mm256_store_pd(each, low);
  _mm256_store_pd(each + 4, high);
  __m256d rows[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
  for (int k = 0; k < kOutlineTerms; ++k) {
    const __m256d x = _mm256_set1_pd(each[k]);
    rows[0] = _mm256_fmadd_pd(_mm256_loadu_pd(list._inverse_gram[k]), x, rows[0]);
    rows[1] = _mm256_fmadd_pd(_mm256_loadu_pd(list._inverse_gram[k] + 4), x, rows[1]);
  }
  const __m256d products = _mm256_fmadd_pd(rows[0], low, _mm256_mul_pd(rows[1], high));
  __m128d two = _mm_add_pd(_mm256_castpd256_pd128(products), _mm256_extractf128_pd(products, 1));
  return _mm_cvtsd_f64(_mm_add_sd(two, _mm_unpackhi_pd(two, two)));
}
#endif
