#include "convert/match/shade_shortlist.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "convert/match/shade_lengths.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// As the AVX2 path's ranges, with AVX-512 and mostly whole numbers (ShadeShortlist's): the cells' sums
// against the patterns four pixels at a time, and the glyphs' ranges 16 at a time, in units
// of _unit, each range still to be widened by the cell's `widen`. Kept in registers for
// listed512_of.
struct Ranges512 {
  __m512 worst[kPaddedGlyphCount / 16], best[kPaddedGlyphCount / 16];
  float widen;
};

template <int n>
[[gnu::target("avx512f,avx512vnni,avx2,fma"), gnu::always_inline]] inline void ranges512_of(const uint16_t* const* wide,
                                                                                            const ShadeShortlist& list,
                                                                                            Ranges512* ranges) {
  // Four sums a cell, each a chain of seven: one sum of products waits on the one before.
  __m512i sums[n][4];
  for (int c = 0; c < n; ++c)
    for (__m512i& sum : sums[c]) sum = _mm512_setzero_si512();
  for (int four = 0; four < kCellPixels / 4; four += 4)
    for (int k = 0; k < 4; ++k) {
      const __m512i pattern = _mm512_loadu_si512(list._patterns_of_four[four + k]);
      for (int c = 0; c < n; ++c) {
        uint64_t pixels;
        std::memcpy(&pixels, wide[c] + 4 * (four + k), 8);
        sums[c][k] = _mm512_dpwssd_epi32(sums[c][k], _mm512_set1_epi64(static_cast<int64_t>(pixels)), pattern);
      }
    }
  constexpr int kPairs = kOutlineTerms / 2, kWhole = kOutlineTerms - 1;
  __m512i pairs[n][kPairs];  // the cell's V two terms at a time, in every lane
  __m512 left_out[n], float_term[n], scale[n];
  const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(list._term_order));
  const __m256i base_shift = _mm256_load_si256(reinterpret_cast<const __m256i*>(list._term_shift));
  for (int c = 0; c < n; ++c) {
    const __m512i both =
        _mm512_add_epi32(_mm512_add_epi32(sums[c][0], sums[c][1]), _mm512_add_epi32(sums[c][2], sums[c][3]));
    // Term t's two halves, lanes 2t and 2t + 1, added in lane 2t and gathered.
    // (The forms with a mask of all lanes: GCC 12 takes the others' unused operand for an
    // uninitialized one.)
    const __m256i v = _mm512_maskz_cvtepi64_epi32(0xFF, _mm512_add_epi32(both, _mm512_maskz_srli_epi64(0xFF, both, 32)));
    __m512i squares = _mm512_setzero_si512();
    for (int k = 0; k < 128 / 32; ++k) {  // the 128 numbers of wide, past kCellPixels zeroes
      const __m512i w = _mm512_loadu_si512(wide[c] + 32 * k);
      squares = _mm512_dpwssd_epi32(squares, w, w);
    }
    const __m256i half = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xF, squares, 0),
                                          _mm512_maskz_extracti64x4_epi64(0xF, squares, 1));
    __m128i quarter = _mm_add_epi32(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    quarter = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0x4E));
    quarter = _mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0xB1));
    const auto all = static_cast<double>(_mm_cvtsi128_si32(quarter));  // at most 112 * 255^2
    const double held = held_of(v, list);
    left_out[c] = _mm512_set1_ps(root_up(std::max(0.0, all - held) + 0x1p-30 * all + 1));
    // The whole terms first, the float one last; then s, from the greatest |v 2^-b|.
    const __m256i ordered = _mm256_permutevar8x32_epi32(v, order);
    float_term[c] = _mm512_set1_ps(static_cast<float>(_mm256_extract_epi32(ordered, kWhole)));
    __m256i most = _mm256_blend_epi32(_mm256_abs_epi32(_mm256_srav_epi32(ordered, base_shift)),
                                      _mm256_setzero_si256(), 1 << kWhole);
    most = _mm256_max_epi32(most, _mm256_permute2x128_si256(most, most, 1));
    most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, 0x4E));
    most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, 0xB1));
    const int s = std::max(0, static_cast<int>(std::bit_width(static_cast<uint32_t>(_mm256_cvtsi256_si32(most)))) - 13);
    const __m256i shift = _mm256_add_epi32(base_shift, _mm256_set1_epi32(s));
    const __m256i half_unit = _mm256_srli_epi32(_mm256_sllv_epi32(_mm256_set1_epi32(1), shift), 1);
    const __m256i rounded = _mm256_blend_epi32(_mm256_srav_epi32(_mm256_add_epi32(ordered, half_unit), shift),
                                               _mm256_setzero_si256(), 1 << kWhole);
    // As 16-bit numbers, terms 2p and 2p + 1 in one 32-bit lane: p's lane of `terms` for p
    // below 2, and two on from there (packing keeps the halves apart).
    alignas(32) int32_t terms[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(terms), _mm256_packs_epi32(rounded, rounded));
    for (int p = 0; p < kPairs; ++p) pairs[c][p] = _mm512_set1_epi32(terms[p < 2 ? p : p + 2]);
    const float power = std::bit_cast<float>(static_cast<uint32_t>(127 + s) << 23);  // 2^s
    scale[c] = _mm512_set1_ps(power);
    ranges[c].widen = list._rounding_of_whole * power + list._rounding_of_floats;
  }
  // Each glyph's numbers loaded once for the cells side by side.
  for (int g = 0; g < kPaddedGlyphCount; g += 16) {
    __m512i coordinates[kPairs];
    for (int p = 0; p < kPairs; ++p) coordinates[p] = _mm512_loadu_si512(list._whole_coordinates[p][g]);
    const __m512 first = _mm512_loadu_ps(list._float_coordinate + g), offset = _mm512_loadu_ps(list._whole_offset + g);
    const __m512 left_out_of = _mm512_loadu_ps(list._whole_left_out + g);
    for (int c = 0; c < n; ++c) {
      __m512i dot = _mm512_dpwssd_epi32(_mm512_setzero_si512(), pairs[c][0], coordinates[0]);
      for (int p = 1; p < kPairs; ++p) dot = _mm512_dpwssd_epi32(dot, pairs[c][p], coordinates[p]);
      const __m512 estimate = _mm512_fmadd_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, dot), scale[c],
                                              _mm512_fmadd_ps(first, float_term[c], offset));
      ranges[c].worst[g / 16] = _mm512_fnmadd_ps(left_out_of, left_out[c], estimate);
      ranges[c].best[g / 16] = _mm512_fmadd_ps(left_out_of, left_out[c], estimate);
    }
  }
}

// As the AVX2 path's listing.
[[gnu::target("avx512f,avx2"), gnu::always_inline]] inline void listed512_of(const Ranges512& ranges,
                                                                             uint32_t listed[3]) {
  __m512 greatest = ranges.worst[0];
  for (int k = 1; k < kPaddedGlyphCount / 16; ++k) greatest = _mm512_maskz_max_ps(0xFFFF, greatest, ranges.worst[k]);
  const __m512d halves = _mm512_castps_pd(greatest);
  __m256 half = _mm256_max_ps(_mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, halves, 0)),
                              _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xF, halves, 1)));
  half = _mm256_max_ps(half, _mm256_permute2f128_ps(half, half, 1));
  half = _mm256_max_ps(half, _mm256_shuffle_ps(half, half, 0x4E));
  half = _mm256_max_ps(half, _mm256_shuffle_ps(half, half, 0xB1));
  const __m512 greatest_worst = _mm512_set1_ps(_mm256_cvtss_f32(half) - 2 * ranges.widen);
  listed[0] = listed[1] = listed[2] = 0;
  for (int g = 0; g < kPaddedGlyphCount; g += 16) {
    const __mmask16 kept = _mm512_cmp_ps_mask(ranges.best[g / 16], greatest_worst, _CMP_GE_OQ);
    listed[g / 32] |= static_cast<uint32_t>(kept) << (g % 32);
  }
  static_assert(kPaddedGlyphCount == 96 && kGlyphCount > 64);
  listed[2] &= (uint32_t{1} << (kGlyphCount - 64)) - 1;  // the pads
}

}  // namespace

[[gnu::target("avx512f,avx512vnni,avx2,fma")]] void glyph_ranges_avx512(const uint16_t* wide,
                                                                        const ShadeShortlist& list,
                                                                        GlyphRanges& ranges) {
  Ranges512 found;
  ranges512_of<1>(&wide, list, &found);
  const __m512 unit = _mm512_set1_ps(list._unit), widen = _mm512_set1_ps(found.widen);  // the unit: exact
  for (int g = 0; g < kPaddedGlyphCount; g += 16) {
    _mm512_storeu_ps(ranges._worst + g, _mm512_mul_ps(_mm512_sub_ps(found.worst[g / 16], widen), unit));
    _mm512_storeu_ps(ranges._best + g, _mm512_mul_ps(_mm512_add_ps(found.best[g / 16], widen), unit));
  }
}

[[gnu::target("avx512f,avx512vnni,avx2,fma")]] void shortlist_avx512(const uint16_t* wide, const ShadeShortlist& list,
                                                                     uint32_t listed[3]) {
  Ranges512 ranges;
  ranges512_of<1>(&wide, list, &ranges);
  listed512_of(ranges, listed);
}

[[gnu::target("avx512f,avx512vnni,avx2,fma")]] void shortlists_avx512(const uint16_t* first, const uint16_t* second,
                                                                      const ShadeShortlist& list,
                                                                      uint32_t listed[2][3]) {
  const uint16_t* const wide[2] = {first, second};
  Ranges512 ranges[2];
  ranges512_of<2>(wide, list, ranges);
  listed512_of(ranges[0], listed[0]);
  listed512_of(ranges[1], listed[1]);
}

#else

void glyph_ranges_avx512(const uint16_t* wide, const ShadeShortlist& list, GlyphRanges& ranges) {
  glyph_ranges_avx2_fma(wide, list, ranges);
}

#endif
