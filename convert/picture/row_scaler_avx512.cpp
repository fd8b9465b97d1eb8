// A slight shrink's sums with AVX-512. A picture row's values onto an out row's sums: ink
// adds its share under a mask of 16 pixels made by two compares, rather than each pixel
// widened to 32 bits first. An out row of ink from the sums, 16 out columns at a time: their
// picture columns lie within 32 sums, two loads, from which each of the three taps is one
// lookup. The same sums and areas as the plain rule's, as they are whole numbers.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#include "convert/picture/column_sums.h"

[[gnu::target("avx512f,avx512bw")]] void add_to_column_sums_avx512(const unsigned char* row, int32_t held,
                                                                   uint32_t share, uint32_t* sums, bool shades,
                                                                   unsigned char paper, unsigned char other_paper) {
  if (shades) {
    add_row_to_column_sums(row, held, share, sums, shades, paper, other_paper);
    return;
  }
  const __m512i each = _mm512_set1_epi32(static_cast<int32_t>(share));
  const __m512i first_paper = _mm512_set1_epi8(static_cast<char>(paper));
  const __m512i second_paper = _mm512_set1_epi8(static_cast<char>(other_paper));
  int32_t i = 0;
  for (; i + 64 <= held; i += 64) {
    const __m512i values = _mm512_loadu_si512(row + i);
    const __mmask64 ink = _mm512_cmpneq_epi8_mask(values, first_paper) & _mm512_cmpneq_epi8_mask(values, second_paper);
    for (int k = 0; k < 4; ++k) {
      uint32_t* at = sums + i + 16 * k;
      const __m512i before = _mm512_loadu_si512(at);
      _mm512_storeu_si512(at, _mm512_mask_add_epi32(before, static_cast<__mmask16>(ink >> (16 * k)), before, each));
    }
  }
  add_row_to_column_sums(row + i, held - i, share, sums + i, shades, paper, other_paper);
}

[[gnu::target("avx512f,avx512bw")]] int32_t ink_from_column_sums_avx512(const uint32_t* sums, int32_t sums_length,
                                                                        const int32_t* first_column,
                                                                        const int32_t* const* shares, int32_t count,
                                                                        int64_t whole, unsigned char* out) {
  // Ink from half the area on: 2 * area >= whole, or area > (whole - 1) / 2.
  const __m512i below_half = _mm512_set1_epi32(static_cast<int32_t>((whole - 1) / 2));
  const __m512i one = _mm512_set1_epi32(1);
  int32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const int32_t base = first_column[x];
    if (first_column[x + 15] + 2 - base >= 32 || base + 32 > sums_length) break;  // the rest as eight at a time
    const __m512i low = _mm512_loadu_si512(sums + base), high = _mm512_loadu_si512(sums + base + 16);
    const __m512i at = _mm512_sub_epi32(_mm512_loadu_si512(first_column + x), _mm512_set1_epi32(base));
    __m512i area = _mm512_setzero_si512();
    for (int t = 0; t < 3; ++t) {
      const __m512i tap = _mm512_permutex2var_epi32(low, _mm512_add_epi32(at, _mm512_set1_epi32(t)), high);
      area = _mm512_add_epi32(area, _mm512_mullo_epi32(tap, _mm512_loadu_si512(shares[t] + x)));
    }
    const __mmask16 ink = _mm512_cmpgt_epi32_mask(area, below_half);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm512_maskz_cvtepi32_epi8(0xFFFF, _mm512_maskz_mov_epi32(ink, one)));
  }
  return x;
}
#endif
