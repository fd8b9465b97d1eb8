#include "convert/picture/ink_across.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace {

constexpr int32_t kGroup = 64;  // out columns summed across at once, from 128 picture bytes

// Which of its 64 out columns each 16-bit sum holds. Down, the sums of two picture rows are
// interleaved in pairs for a multiply-add, which takes the low four of each eight from both
// rows, then the high four; with the sums laid out so, the areas come out in column order.
int32_t column_of_sum(int32_t lane) {
  const int32_t half = lane / 32, eight = lane % 32 / 8, k = lane % 8;
  return 32 * half + (k < 4 ? 4 * eight + k : 16 + 4 * eight + k - 4);
}

// Each of the bytes below count set.
[[gnu::target("avx512f,avx512bw")]] inline __mmask64 first_bytes(int64_t count) {
  return count <= 0 ? 0 : count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

// The areas of 32 out columns, in column order, from their sums in a, b and c.
template <bool kThreeRows>
[[gnu::target("avx512f,avx512bw")]] inline __mmask32 ink_of_32(const int16_t* a, const int16_t* b, const int16_t* c,
                                                               __m512i first_two, __m512i third, __m512i below_half) {
  const __m512i top = _mm512_loadu_si512(a), next = _mm512_loadu_si512(b);
  __m512i low = _mm512_madd_epi16(_mm512_unpacklo_epi16(top, next), first_two);
  __m512i high = _mm512_madd_epi16(_mm512_unpackhi_epi16(top, next), first_two);
  if constexpr (kThreeRows) {
    const __m512i last = _mm512_loadu_si512(c), none = _mm512_setzero_si512();
    low = _mm512_add_epi32(low, _mm512_madd_epi16(_mm512_unpacklo_epi16(last, none), third));
    high = _mm512_add_epi32(high, _mm512_madd_epi16(_mm512_unpackhi_epi16(last, none), third));
  }
  return static_cast<__mmask32>(_mm512_cmpgt_epi32_mask(low, below_half) |
                                static_cast<uint32_t>(_mm512_cmpgt_epi32_mask(high, below_half)) << 16);
}

template <bool kThreeRows>
[[gnu::target("avx512f,avx512bw")]] void down_rows(const int16_t* const* sums, const int32_t* shares, size_t length,
                                                   int32_t out_width, int32_t below_half, int rows,
                                                   unsigned char* out) {
  // Each pair of 16-bit sums times the first two rows' shares, the third's alone.
  const __m512i first_two = _mm512_set1_epi32(shares[0] | (rows > 1 ? shares[1] << 16 : 0));
  const __m512i third = _mm512_set1_epi32(kThreeRows ? shares[2] : 0);
  const __m512i half = _mm512_set1_epi32(below_half), one = _mm512_set1_epi8(1);
  const int16_t* a = sums[0];
  const int16_t* b = rows > 1 ? sums[1] : sums[0];  // times 0 for one row
  const int16_t* c = kThreeRows ? sums[2] : sums[0];
  for (size_t i = 0; i < length; i += kGroup) {
    const uint64_t ink = ink_of_32<kThreeRows>(a + i, b + i, c + i, first_two, third, half) |
                         uint64_t{ink_of_32<kThreeRows>(a + i + 32, b + i + 32, c + i + 32, first_two, third, half)}
                             << 32;
    _mm512_mask_storeu_epi8(out + i, first_bytes(out_width - static_cast<int64_t>(i)), _mm512_maskz_mov_epi8(ink, one));
  }
}

}  // namespace

bool InkAcross::plan(const int32_t* first_column, const int32_t* const* shares, int32_t out_width, int32_t width) {
  if (width > INT16_MAX) return false;  // a column's sum is at most the picture's width
  _out_width = out_width;
  const size_t groups = (static_cast<size_t>(out_width) + kGroup - 1) / kGroup;
  _bases.assign(groups, 0);
  _firsts.assign(groups * kGroup, 0);
  _shares.assign(groups * 3 * kGroup, 0);
  for (size_t g = 0; g < groups; ++g) {
    const int32_t x0 = static_cast<int32_t>(g) * kGroup;
    _bases[g] = first_column[x0];
    for (int32_t lane = 0; lane < kGroup; ++lane) {
      const int32_t x = x0 + column_of_sum(lane);
      if (x >= out_width) continue;  // no shares: a sum of nothing
      const int32_t from_base = first_column[x] - _bases[g];
      for (int t = 0; t < 3; ++t) {
        if (shares[t][x] == 0) continue;  // a tap not reached may point anywhere
        if (from_base + t >= 2 * kGroup) return false;
        _shares[(g * 3 + static_cast<size_t>(t)) * kGroup + static_cast<size_t>(lane)] =
            static_cast<int16_t>(shares[t][x]);
      }
      _firsts[g * kGroup + static_cast<size_t>(lane)] = static_cast<uint8_t>(from_base);
    }
  }
  return true;
}

// Each 64 out columns: their 128 picture bytes in two loads (those past held made paper),
// and for each of the three taps one byte lookup, a compare or two and a masked add of its
// widths; the plan's numbers loaded once for the rows side by side. The picture, read
// once, comes from memory: the rows after these are asked for meanwhile (where they were
// not, the scan's 15/16 width took 1.04 x the time).
template <int kRows, bool kOnePaper>
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void InkAcross::across_rows(const unsigned char* first, size_t stride,
                                                                           const int32_t* held, bool rows_after,
                                                                           unsigned char paper,
                                                                           unsigned char other_paper,
                                                                           int16_t* const* sums) const {
  const __m512i first_paper = _mm512_set1_epi8(static_cast<char>(paper));
  const __m512i second_paper = _mm512_set1_epi8(static_cast<char>(other_paper));
  for (size_t g = 0; g < _bases.size(); ++g) {
    const int32_t base = _bases[g];
    const __m512i firsts = _mm512_loadu_si512(_firsts.data() + g * kGroup);
    const int16_t* widths = _shares.data() + g * 3 * kGroup;
    __m512i tap[3], low_widths[3], high_widths[3];
    for (int t = 0; t < 3; ++t) {
      tap[t] = _mm512_add_epi8(firsts, _mm512_set1_epi8(static_cast<char>(t)));
      low_widths[t] = _mm512_loadu_si512(widths + t * kGroup);
      high_widths[t] = _mm512_loadu_si512(widths + t * kGroup + 32);
    }
    for (int r = 0; r < kRows; ++r) {
      const unsigned char* row = first + static_cast<size_t>(r) * stride;
      if (rows_after) {
        const unsigned char* later = row + kRows * stride + base;
        _mm_prefetch(reinterpret_cast<const char*>(later), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(later + 64), _MM_HINT_T0);
      }
      const int64_t left = int64_t{held[r]} - base;
      const __m512i low = _mm512_mask_loadu_epi8(first_paper, first_bytes(left), row + base);
      const __m512i high = _mm512_mask_loadu_epi8(first_paper, first_bytes(left - 64), row + base + 64);
      __m512i sum_low = _mm512_setzero_si512(), sum_high = _mm512_setzero_si512();
      for (int t = 0; t < 3; ++t) {
        const __m512i v = _mm512_permutex2var_epi8(low, tap[t], high);
        __mmask64 ink = _mm512_cmpneq_epi8_mask(v, first_paper);
        if constexpr (!kOnePaper) ink &= _mm512_cmpneq_epi8_mask(v, second_paper);
        sum_low = _mm512_mask_add_epi16(sum_low, static_cast<__mmask32>(ink), sum_low, low_widths[t]);
        sum_high = _mm512_mask_add_epi16(sum_high, static_cast<__mmask32>(ink >> 32), sum_high, high_widths[t]);
      }
      _mm512_storeu_si512(sums[r] + g * kGroup, sum_low);
      _mm512_storeu_si512(sums[r] + g * kGroup + 32, sum_high);
    }
  }
}

void InkAcross::across(const unsigned char* first, size_t stride, const int32_t* held, int count, bool rows_after,
                       unsigned char paper, unsigned char other_paper, int16_t* const* sums) const {
  const bool one_paper = paper == other_paper;
  if (count == 2)
    return one_paper ? across_rows<2, true>(first, stride, held, rows_after, paper, other_paper, sums)
                     : across_rows<2, false>(first, stride, held, rows_after, paper, other_paper, sums);
  return one_paper ? across_rows<1, true>(first, stride, held, rows_after, paper, other_paper, sums)
                   : across_rows<1, false>(first, stride, held, rows_after, paper, other_paper, sums);
}

void InkAcross::down(const int16_t* const* sums, const int32_t* shares, int rows, int32_t below_half,
                     unsigned char* out) const {
  if (rows > 2)
    down_rows<true>(sums, shares, _firsts.size(), _out_width, below_half, rows, out);
  else
    down_rows<false>(sums, shares, _firsts.size(), _out_width, below_half, rows, out);
}
#endif
