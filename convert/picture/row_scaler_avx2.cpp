// A picture row's sums sums, and a slight shrink's out row from them, with AVX2. Across,
// eight out columns at a time, each the sum of its three picture columns' sums times their
// shares: in 32 bits where every area fits, else in doubles, which hold every sum and
// product below 2^53 exactly. The mean's quotient, correctly rounded, cannot reach the
// next whole number, so each result is the integer rule's.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#include "convert/picture/column_sums.h"

namespace {

[[gnu::target("avx2")]] inline __m128i load4(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The sums under each of the three taps of eight out columns. Each column's sums are one
// load of four from its first picture column (the fourth unused), turned so that each tap's
// eight lie together: a gather costs more than these loads.
[[gnu::target("avx2")]] inline void column_sums_at(const uint32_t* sums, const int32_t* first, __m256i tap[3]) {
  __m256 r[4];
  for (int k = 0; k < 4; ++k)
    r[k] = _mm256_castsi256_ps(
        _mm256_inserti128_si256(_mm256_castsi128_si256(load4(sums + first[k])), load4(sums + first[k + 4]), 1));
  const __m256d ab_lo = _mm256_castps_pd(_mm256_unpacklo_ps(r[0], r[1]));  // a0 b0 a1 b1 in each lane
  const __m256d cd_lo = _mm256_castps_pd(_mm256_unpacklo_ps(r[2], r[3]));
  const __m256d ab_hi = _mm256_castps_pd(_mm256_unpackhi_ps(r[0], r[1]));  // a2 b2 a3 b3
  const __m256d cd_hi = _mm256_castps_pd(_mm256_unpackhi_ps(r[2], r[3]));
  tap[0] = _mm256_castpd_si256(_mm256_unpacklo_pd(ab_lo, cd_lo));
  tap[1] = _mm256_castpd_si256(_mm256_unpackhi_pd(ab_lo, cd_lo));
  tap[2] = _mm256_castpd_si256(_mm256_unpacklo_pd(ab_hi, cd_hi));
}

[[gnu::target("avx2")]] inline __m256i load8(const int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::target("avx2")]] inline __m256d low_doubles(__m256i v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
[[gnu::target("avx2")]] inline __m256d high_doubles(__m256i v) {
  return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}

// The area of four out columns in doubles, from the low or high half of the taps.
[[gnu::target("avx2")]] inline __m256d wide_area(const __m256i tap[3], const double* const* shares, int32_t at,
                                                 bool high) {
  __m256d area = _mm256_setzero_pd();
  for (int t = 0; t < 3; ++t)
    area = _mm256_add_pd(area, _mm256_mul_pd(high ? high_doubles(tap[t]) : low_doubles(tap[t]),
                                             _mm256_loadu_pd(shares[t] + at + (high ? 4 : 0))));
  return area;
}

// Four means, rounded; truncating is flooring here, as nothing is below zero.
[[gnu::target("avx2")]] inline __m128i means(__m256d area, __m256d half, __m256d whole) {
  return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_add_pd(area, half), whole));
}

[[gnu::target("avx2")]] inline void store8(unsigned char* out, __m128i low, __m128i high) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128()));
}

}  // namespace

[[gnu::target("avx2")]] void add_to_column_sums_avx2(const unsigned char* row, int32_t held, uint32_t share,
                                                     uint32_t* sums, bool shades, unsigned char a, unsigned char b) {
  add_row_to_column_sums(row, held, share, sums, shades, a, b);
}

[[gnu::target("avx2")]] int32_t row_from_column_sums_avx2(const uint32_t* sums, const int32_t* first_column,
                                                          const int32_t* const* shares, int32_t count, bool shades,
                                                          int64_t whole, unsigned char* out) {
  const __m256d whole_v = _mm256_set1_pd(static_cast<double>(whole));
  const __m256d half_v = _mm256_set1_pd(static_cast<double>(whole / 2));
  // Ink from half the area on: 2 * area >= whole, or area > (whole - 1) / 2.
  const __m256i below_half = _mm256_set1_epi32(static_cast<int32_t>((whole - 1) / 2));
  const __m256i one = _mm256_set1_epi32(1);
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    __m256i tap[3];
    column_sums_at(sums, first_column + x, tap);
    __m256i area = _mm256_mullo_epi32(tap[0], load8(shares[0] + x));
    area = _mm256_add_epi32(area, _mm256_mullo_epi32(tap[1], load8(shares[1] + x)));
    area = _mm256_add_epi32(area, _mm256_mullo_epi32(tap[2], load8(shares[2] + x)));
    if (shades) {
      store8(out + x, means(low_doubles(area), half_v, whole_v), means(high_doubles(area), half_v, whole_v));
    } else {
      const __m256i ink = _mm256_and_si256(_mm256_cmpgt_epi32(area, below_half), one);
      store8(out + x, _mm256_castsi256_si128(ink), _mm256_extracti128_si256(ink, 1));
    }
  }
  return x;
}

[[gnu::target("avx2")]] int32_t row_from_column_sums_avx2(const uint32_t* sums, const int32_t* first_column,
                                                          const double* const* shares, int32_t count, int64_t whole,
                                                          unsigned char* out) {
  const __m256d whole_v = _mm256_set1_pd(static_cast<double>(whole));
  const __m256d half_v = _mm256_set1_pd(static_cast<double>(whole / 2));
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    __m256i tap[3];
    column_sums_at(sums, first_column + x, tap);
    store8(out + x, means(wide_area(tap, shares, x, false), half_v, whole_v),
           means(wide_area(tap, shares, x, true), half_v, whole_v));
  }
  return x;
}
#endif
