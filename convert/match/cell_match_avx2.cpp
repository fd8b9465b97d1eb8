// The choice of a character with AVX2: the disagreements with four glyphs at a time, then
// the choice made from them exactly as choose_char makes it.
#if defined(__x86_64__)
#include <immintrin.h>

#include "convert/match/cell_match_vector.h"

namespace {

constexpr int kGroups = kPaddedGlyphCount / 4;
constexpr uint64_t kNever = 255;  // more disagreements than a cell has pixels

// The lowest index of [0, end) whose disagreements are the least, and that count; the
// padding past the last glyph never counts.
[[gnu::target("avx2")]] inline int first_least(const uint64_t* d, int end, uint64_t& least) {
  __m256i low = _mm256_set1_epi64x(kNever);
  for (int g = 0; g < end; g += 4) {
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(d + g));
    if (end - g < 4) {  // lanes at or past end take no part
      const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
      const __m256i outside = _mm256_cmpgt_epi64(lane, _mm256_set1_epi64x(end - g - 1));
      v = _mm256_or_si256(v, _mm256_and_si256(outside, _mm256_set1_epi64x(kNever)));
    }
    low = _mm256_min_epu32(low, v);  // the counts fit in the low 32 bits of each lane
  }
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), low);
  least = kNever;
  for (uint64_t x : lanes) least = x < least ? x : least;
  const __m256i wanted = _mm256_set1_epi64x(static_cast<long long>(least));
  for (int g = 0; g < end; g += 4) {
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(d + g));
    const int hits = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(v, wanted)));
    if (hits) {
      const int first = g + __builtin_ctz(static_cast<unsigned>(hits));
      return first < end ? first : -1;
    }
  }
  return -1;
}

}  // namespace

[[gnu::target("avx2")]] CellChoice choose_char_avx2(const CellBits& cell, const GlyphMasks& masks) {
  if (cell.blank()) return {kFirstChar, -1};
  // Bit counts by nibble: the popcount of every byte from two table lookups.
  const __m256i nibble_bits =
      _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_set1_epi64x(static_cast<long long>(cell._lo));
  const __m256i hi = _mm256_set1_epi64x(static_cast<long long>(cell._hi));
  alignas(32) uint64_t d[kPaddedGlyphCount];
  for (int group = 0; group < kGroups; ++group) {
    const __m256i x_lo = _mm256_xor_si256(lo, _mm256_load_si256(reinterpret_cast<const __m256i*>(masks._lo) + group));
    const __m256i x_hi = _mm256_xor_si256(hi, _mm256_load_si256(reinterpret_cast<const __m256i*>(masks._hi) + group));
    const __m256i bits_lo =
        _mm256_add_epi8(_mm256_shuffle_epi8(nibble_bits, _mm256_and_si256(x_lo, low4)),
                        _mm256_shuffle_epi8(nibble_bits, _mm256_and_si256(_mm256_srli_epi16(x_lo, 4), low4)));
    const __m256i bits_hi =
        _mm256_add_epi8(_mm256_shuffle_epi8(nibble_bits, _mm256_and_si256(x_hi, low4)),
                        _mm256_shuffle_epi8(nibble_bits, _mm256_and_si256(_mm256_srli_epi16(x_hi, 4), low4)));
    const __m256i counts = _mm256_sad_epu8(_mm256_add_epi8(bits_lo, bits_hi), _mm256_setzero_si256());
    _mm256_store_si256(reinterpret_cast<__m256i*>(d) + group, counts);
  }

  // As choose_char: the first glyph of the fewest disagreements, and the last improvement
  // the search would show, which for an exact match is the best of the glyphs before it.
  uint64_t least;
  const int best = first_least(d, kGlyphCount, least);
  if (least >= static_cast<uint64_t>(kCellPixels)) return {kFirstChar, -1};
  if (least > 0) return {kFirstChar + best, best};
  uint64_t before;
  const int shown = best > 0 ? first_least(d, best, before) : -1;
  return {kFirstChar + best, shown >= 0 && before < static_cast<uint64_t>(kCellPixels) ? shown : -1};
}
#endif
