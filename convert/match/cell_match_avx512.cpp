// The choice of a character with AVX-512's bit counts (on 256-bit registers): the
// disagreements with four glyphs at a time, the fewest kept as they come, and the choice
// made from them exactly as choose_char makes it.
#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>

#include "convert/match/cell_match_vector.h"

#define QUILLTEX_AVX512 gnu::target("avx2,avx512f,avx512vl,avx512vpopcntdq")

namespace {

constexpr int kGroups = kPaddedGlyphCount / 4;
constexpr long long kNever = 255;  // more disagreements than a cell has pixels

// Each glyph's disagreements as a key with its index below them: the least key is the
// first glyph of the fewest, found in one pass of minima, without a search after it.
constexpr int kIndexBits = 8;

// Of the keys of the glyphs [0, end), the least: two chains of minima side by side, each
// waiting on itself alone; kNever's key when end is 0.
[[QUILLTEX_AVX512]] inline long long least_key(const __m256i* keys, int end) {
  const int groups = (end + 3) / 4;
  if (groups == 0) return kNever << kIndexBits;
  __m256i even = _mm256_set1_epi64x(kNever << kIndexBits), odd = even;
  int g = 0;
  for (; g + 2 < groups; g += 2) {
    even = _mm256_min_epu64(even, keys[g]);
    odd = _mm256_min_epu64(odd, keys[g + 1]);
  }
  if (g + 1 < groups) even = _mm256_min_epu64(even, keys[g++]);
  // the last group's lanes at or past end take no part
  const __mmask8 inside = _mm256_cmplt_epi64_mask(_mm256_setr_epi64x(0, 1, 2, 3), _mm256_set1_epi64x(end - 4 * g));
  odd = _mm256_mask_min_epu64(odd, inside, odd, keys[g]);
  const __m256i both = _mm256_min_epu64(even, odd);
  const __m128i half = _mm_min_epu64(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
  return std::min(_mm_cvtsi128_si64(half), _mm_extract_epi64(half, 1));
}

}  // namespace

[[QUILLTEX_AVX512]] CellChoice choose_char_avx512(const CellBits& cell, const GlyphMasks& masks) {
  if (cell.blank()) return {kFirstChar, -1};
  const __m256i lo = _mm256_set1_epi64x(static_cast<long long>(cell._lo));
  const __m256i hi = _mm256_set1_epi64x(static_cast<long long>(cell._hi));
  const __m256i four = _mm256_set1_epi64x(4);
  __m256i index = _mm256_setr_epi64x(0, 1, 2, 3);
  __m256i keys[kGroups];
  for (int group = 0; group < kGroups; ++group) {
    const __m256i x_lo = _mm256_xor_si256(lo, _mm256_load_si256(reinterpret_cast<const __m256i*>(masks._lo) + group));
    const __m256i x_hi = _mm256_xor_si256(hi, _mm256_load_si256(reinterpret_cast<const __m256i*>(masks._hi) + group));
    const __m256i d = _mm256_add_epi64(_mm256_popcnt_epi64(x_lo), _mm256_popcnt_epi64(x_hi));
    keys[group] = _mm256_or_si256(_mm256_slli_epi64(d, kIndexBits), index);
    index = _mm256_add_epi64(index, four);
  }
  // As choose_char: the first glyph of the fewest disagreements, and the last improvement
  // the search would show, which for an exact match is the best of the glyphs before it.
  const long long key = least_key(keys, kGlyphCount);
  const long long least = key >> kIndexBits;
  const int best = static_cast<int>(key & ((1 << kIndexBits) - 1));
  if (least >= kCellPixels) return {kFirstChar, -1};
  if (least > 0) return {kFirstChar + best, best};
  const long long before = least_key(keys, best);
  const bool improved = (before >> kIndexBits) < kCellPixels;
  return {kFirstChar + best, improved ? static_cast<int>(before & ((1 << kIndexBits) - 1)) : -1};
}
#endif
