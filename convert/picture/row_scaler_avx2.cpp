// A slight shrink's out row with AVX2: four out columns at a time, each the sum of its
// three picture columns' sums times their shares, in doubles. Every sum and product is a
// whole number below 2^53, so doubles hold them exactly, and the mean's quotient, correctly
// rounded, cannot reach the next whole number: the result is the integer rule's.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace {
// The area of four out columns. Each column's sums are one load from its first picture
// column (the fourth unused), turned so that each tap's four sums lie together; a gather
// costs more than these loads.
[[gnu::target("avx2")]] inline __m256d area_of(const uint32_t* down, const int32_t* first, const double* share0,
                                               const double* share1, const double* share2) {
  const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(down + first[0])));
  const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(down + first[1])));
  const __m128 c = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(down + first[2])));
  const __m128 d = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(down + first[3])));
  const __m128 ab_lo = _mm_unpacklo_ps(a, b), cd_lo = _mm_unpacklo_ps(c, d);  // a0 b0 a1 b1, c0 d0 c1 d1
  const __m128 ab_hi = _mm_unpackhi_ps(a, b), cd_hi = _mm_unpackhi_ps(c, d);  // a2 b2 ..
  const __m128i t0 = _mm_castps_si128(_mm_movelh_ps(ab_lo, cd_lo));
  const __m128i t1 = _mm_castps_si128(_mm_movehl_ps(cd_lo, ab_lo));
  const __m128i t2 = _mm_castps_si128(_mm_movelh_ps(ab_hi, cd_hi));
  const __m256d d0 = _mm256_cvtepi32_pd(t0), d1 = _mm256_cvtepi32_pd(t1), d2 = _mm256_cvtepi32_pd(t2);
  const __m256d area =
      _mm256_add_pd(_mm256_mul_pd(d0, _mm256_loadu_pd(share0)), _mm256_mul_pd(d1, _mm256_loadu_pd(share1)));
  return _mm256_add_pd(area, _mm256_mul_pd(d2, _mm256_loadu_pd(share2)));
}
}  // namespace
[[gnu::target("avx2")]] int32_t shrink_across_avx2(const uint32_t* down, const int32_t* first_column,
                                                   const double* const* shares, int32_t count, bool shades,
                                                   int64_t whole, unsigned char* out) {
  const __m256d whole_v = _mm256_set1_pd(static_cast<double>(whole));
  const __m256d half_v = _mm256_set1_pd(static_cast<double>(whole / 2));
  const __m256d one = _mm256_set1_pd(1.0);
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    __m128i made[2];
    for (int h = 0; h < 2; ++h) {
      const int32_t at = x + 4 * h;
      const __m256d area = area_of(down, first_column + at, shares[0] + at, shares[1] + at, shares[2] + at);
      // Truncating is flooring here: nothing is below zero.
      made[h] =
          shades
              ? _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_add_pd(area, half_v), whole_v))
              : _mm256_cvttpd_epi32(_mm256_and_pd(_mm256_cmp_pd(_mm256_add_pd(area, area), whole_v, _CMP_GE_OQ), one));
    }
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(made[0], made[1]), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytes);
  }
  return x;
}
#endif
