// Two bands' diffusion in one pass, with AVX-512's 16-bit arithmetic.
#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "convert/picture/dither.h"
#include "convert/picture/dither_steps.h"

namespace {

// The steps of two bands at once, in 32 lanes: the first band's rows in lanes 0 to 15 (its
// gathering lane among them, unused), the second's in lanes 16 to 31, each made as
// dither.cpp's StepsInFlight makes them, the choice of value by the sign of a difference rather than a
// compare (a compare of 512 bits gives a mask register, which takes longer to use).
struct TwoStepsInFlight {
  __m512i right, above, next1, next2, next3, next4;
  __m512i from;  // each lane's neighbour above: the lane before, the second band's first row the first band's last

  [[gnu::target("avx512f,avx512bw")]] explicit TwoStepsInFlight(int32_t first_rows)
      : right(_mm512_setzero_si512()), above(right), next1(right), next2(right), next3(right), next4(right) {
    alignas(64) int16_t lanes[32];
    for (int16_t j = 0; j < 32; ++j) lanes[j] = static_cast<int16_t>(j == 0 ? 0 : j - 1);
    lanes[16] = static_cast<int16_t>(first_rows - 1);
    from = _mm512_load_si512(lanes);
  }

  // x ? a : b, bit by bit.
  [[gnu::target("avx512f"), gnu::always_inline]] static inline __m512i select(__m512i x, __m512i a, __m512i b) {
    return _mm512_ternarylogic_epi32(x, a, b, 0xCA);
  }
  // e * k / 16 rounded toward zero, as C rounds it, for the error e of each lane: k/16 of
  // its size by a high multiply (exact: the size is at most 128), made negative where e is.
  // Two instructions a part where a product, a bias and a shift took four or five.
  [[gnu::target("avx512bw"), gnu::always_inline]] static inline __m512i sixteenths(__m512i size, __mmask32 negative,
                                                                                    int16_t k) {
    const __m512i part = _mm512_mulhi_epi16(size, _mm512_set1_epi16(static_cast<int16_t>(k * 4096)));
    return _mm512_mask_sub_epi16(part, negative, _mm512_setzero_si512(), part);
  }

  // As StepsInFlight::step, of what is at `at` (the pair's step): the mask of the pixels
  // shown white, and in the gathering lanes what was passed there. Lanes outside made_lanes
  // make no error.
  [[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i step(__m512i at, __mmask32 gathering,
                                                                              __mmask32 made_lanes, bool masked) {
    __m512i passed = _mm512_add_epi16(at, above);
    asm("" : "+v"(passed));
    const __m512i value = _mm512_add_epi16(passed, right);
    const __m512i white = _mm512_srai_epi16(_mm512_sub_epi16(_mm512_set1_epi16(kMidGrey - 1), value), 15);
    // 7/16 of the error, which the next step waits on, straight from the value for both ways
    // it may be shown (a shift and a bias each), the one chosen once it is known which.
    const __m512i seven = _mm512_sub_epi16(_mm512_slli_epi16(value, 3), value);
    const __m512i black_bias = _mm512_and_si512(_mm512_srai_epi16(value, 15), _mm512_set1_epi16(15));
    const __m512i below_white = _mm512_srai_epi16(_mm512_sub_epi16(value, _mm512_set1_epi16(255)), 15);
    const __m512i white_bias = select(below_white, _mm512_set1_epi16(15 - 7 * 255), _mm512_set1_epi16(-7 * 255));
    right = select(white, _mm512_srai_epi16(_mm512_add_epi16(seven, white_bias), 4),
                   _mm512_srai_epi16(_mm512_add_epi16(seven, black_bias), 4));
    // Shown black, the error is the value; shown white, the value less 255.
    __m512i error = select(white, _mm512_sub_epi16(value, _mm512_set1_epi16(255)), value);
    if (masked) {
      error = _mm512_maskz_mov_epi16(made_lanes, error);
      right = _mm512_maskz_mov_epi16(made_lanes, right);
    }
    // What the rows below get, which is wanted steps later.
    const __mmask32 negative = _mm512_movepi16_mask(error);
    const __m512i size = _mm512_abs_epi16(error);
    const __m512i shown = _mm512_mask_mov_epi16(white, gathering, above);
    above = _mm512_maskz_permutexvar_epi16(~__mmask32{1}, from, next1);
    next1 = next2;
    next2 = _mm512_add_epi16(next3, sixteenths(size, negative, 3));
    next3 = _mm512_add_epi16(next4, sixteenths(size, negative, 5));
    next4 = sixteenths(size, negative, 1);
    return shown;
  }
};

// What the steps of a pair read and write: each band's steps, the second's lag behind.
struct TwoBands {
  int16_t* first;
  int16_t* second;
  int32_t lag, width;
  __mmask32 rows, gathering;
  __m512i lanes;  // each lane's row's distance behind the first row
};

// The steps from `from` up to `to`, where the first band has steps (kFirst), the second
// (kSecond), and some row's pixel is outside its row (kMasked): each way its own loop, with
// no test a step.
template <bool kFirst, bool kSecond, bool kMasked>
[[gnu::target("avx512f,avx512bw")]] void pair_steps(TwoStepsInFlight& flight, const TwoBands& bands, int32_t from,
                                                    int32_t to) {
  auto* first = reinterpret_cast<__m256i*>(bands.first);
  auto* second = reinterpret_cast<__m256i*>(bands.second);
  for (int32_t t = from; t < to; ++t) {
    // Each half loaded into its place, or 0 where its band has no step t.
    __m512i at = _mm512_setzero_si512();
    if (kFirst) at = _mm512_maskz_broadcast_i64x4(0x0F, _mm256_loadu_si256(first + t));
    if (kSecond) at = _mm512_mask_broadcast_i64x4(at, 0xF0, _mm256_loadu_si256(second + (t - bands.lag)));
    __mmask32 made = bands.rows;
    if (kMasked) {
      const __m512i begun = _mm512_set1_epi16(static_cast<int16_t>(std::min(t, 128)));
      const __m512i past_end = _mm512_set1_epi16(static_cast<int16_t>(std::clamp(t - bands.width, -1, 128)));
      made &= _mm512_cmple_epi16_mask(bands.lanes, begun) & _mm512_cmpgt_epi16_mask(bands.lanes, past_end);
    }
    const __m512i out = flight.step(at, bands.gathering, made, kMasked);
    if (kFirst) _mm256_storeu_si256(first + t, _mm512_maskz_extracti64x4_epi64(0xF, out, 0));
    if (kSecond) _mm256_storeu_si256(second + (t - bands.lag), _mm512_maskz_extracti64x4_epi64(0xF, out, 1));
  }
}

}  // namespace

// The second band's step t' is the pair's step t' + lag, its first row kSkew pixels behind
// the first band's last; what passes between them goes from lane to lane, as between the
// rows of a band.
[[gnu::target("avx512f,avx512bw")]] bool Dither::steps_avx512_two(Steps& first, Steps& second) {
  const int32_t n1 = first.rows, n2 = second.rows, width = _width;
  const auto count1 = static_cast<int32_t>(first.skewed.size() / 16);
  const auto count2 = static_cast<int32_t>(second.skewed.size() / 16);
  const int32_t lag = kSkew * n1, count = lag + count2;
  int16_t* first_lanes = first.skewed.data();
  int16_t* second_lanes = second.skewed.data();
  pass_in(first_lanes);

  alignas(64) int16_t offsets[32];
  __mmask32 rows = 0;
  for (int32_t j = 0; j < 32; ++j) {
    const int32_t row = j < 16 ? j : n1 + j - 16;
    offsets[j] = static_cast<int16_t>(kSkew * row);
    if ((j < 16 && j < n1) || (j >= 16 && j - 16 < n2)) rows |= __mmask32{1} << j;
  }
  const __mmask32 gathering = (__mmask32{1} << n1) | (__mmask32{1} << (16 + n2));
  const __m512i lanes = _mm512_load_si512(offsets);
  TwoStepsInFlight flight(n1);
  // Every row's pixel is in its row from the last row's start up to the width.
  const int32_t every_row_from = std::min(lag + kSkew * (n2 - 1), count);
  const int32_t every_row_to = std::clamp(width, every_row_from, count);
  // The steps in stretches that take the same way: which bands have a step there, and
  // whether any row's pixel is outside its row.
  int32_t ends[] = {lag, count1, every_row_from, every_row_to, count};
  std::sort(std::begin(ends), std::end(ends));
  const TwoBands bands{first_lanes, second_lanes, lag, width, rows, gathering, lanes};
  int32_t t = 0;
  for (const int32_t end : ends) {
    const int32_t to = std::min(end, count);
    if (to <= t) continue;
    const bool in_first = t < count1, in_second = t >= lag, masked = t < every_row_from || t >= every_row_to;
    const int way = (in_first ? 4 : 0) | (in_second ? 2 : 0) | (masked ? 1 : 0);
    switch (way) {
      case 7: pair_steps<true, true, true>(flight, bands, t, to); break;
      case 6: pair_steps<true, true, false>(flight, bands, t, to); break;
      case 5: pair_steps<true, false, true>(flight, bands, t, to); break;
      case 4: pair_steps<true, false, false>(flight, bands, t, to); break;
      case 3: pair_steps<false, true, true>(flight, bands, t, to); break;
      case 2: pair_steps<false, true, false>(flight, bands, t, to); break;
      default: break;  // neither band has a step there: there is no such stretch
    }
    t = to;
  }
  return pass_on(second_lanes, n2);
}

#endif
