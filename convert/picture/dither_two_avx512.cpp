// Two bands' diffusion in one pass, with AVX-512's 16-bit arithmetic.
#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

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
  [[gnu::target("avx512bw"), gnu::always_inline]] static inline __m512i sixteenths(__m512i ek, __m512i bias) {
    return _mm512_srai_epi16(_mm512_add_epi16(ek, bias), 4);
  }

  // As StepsInFlight::step, of what is at `at` (the pair's step): the mask of the pixels
  // shown white, and in the gathering lanes what was passed there. Lanes outside made_lanes
  // make no error.
  [[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline __m512i step(__m512i at, __mmask32 gathering,
                                                                              __mmask32 made_lanes, bool masked) {
    const __m512i white_value = _mm512_set1_epi16(255);
    const __m512i fifteen = _mm512_set1_epi16(15);
    __m512i passed = _mm512_add_epi16(at, above);
    asm("" : "+v"(passed));
    const __m512i value = _mm512_add_epi16(passed, right);
    const __m512i white = _mm512_srai_epi16(_mm512_sub_epi16(_mm512_set1_epi16(kMidGrey - 1), value), 15);
    const __m512i seven = _mm512_sub_epi16(_mm512_slli_epi16(value, 3), value);
    const __m512i black_bias = _mm512_and_si512(_mm512_srai_epi16(value, 15), fifteen);
    const __m512i below_white = _mm512_srai_epi16(_mm512_sub_epi16(value, white_value), 15);
    const __m512i white_bias = select(below_white, _mm512_set1_epi16(15 - 7 * 255), _mm512_set1_epi16(-7 * 255));
    right = select(white, sixteenths(seven, white_bias), sixteenths(seven, black_bias));
    __m512i error = select(white, _mm512_sub_epi16(value, white_value), value);
    if (masked) {
      error = _mm512_maskz_mov_epi16(made_lanes, error);
      right = _mm512_maskz_mov_epi16(made_lanes, right);
    }
    const __m512i shown = _mm512_mask_mov_epi16(white, gathering, above);
    const __m512i bias = _mm512_and_si512(_mm512_srai_epi16(error, 15), fifteen);
    above = _mm512_maskz_permutexvar_epi16(~__mmask32{1}, from, next1);
    next1 = next2;
    next2 = _mm512_add_epi16(next3, sixteenths(_mm512_add_epi16(_mm512_slli_epi16(error, 1), error), bias));
    next3 = _mm512_add_epi16(next4, sixteenths(_mm512_add_epi16(_mm512_slli_epi16(error, 2), error), bias));
    next4 = sixteenths(error, bias);
    return shown;
  }
};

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
  for (int32_t t = 0; t < count; ++t) {
    const bool in_first = t < count1, in_second = t >= lag;
    // Each half loaded into its place, or 0 where its band has no step t.
    __m512i at = _mm512_maskz_broadcast_i64x4(
        in_first ? 0x0F : 0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first_lanes) + (in_first ? t : 0)));
    at = _mm512_mask_broadcast_i64x4(
        at, in_second ? 0xF0 : 0,
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second_lanes) + (in_second ? t - lag : 0)));
    const bool masked = t < every_row_from || t >= every_row_to;
    __mmask32 made = rows;
    if (masked) {
      const __m512i begun = _mm512_set1_epi16(static_cast<int16_t>(std::min(t, 128)));
      const __m512i past_end = _mm512_set1_epi16(static_cast<int16_t>(std::clamp(t - width, -1, 128)));
      made &= _mm512_cmple_epi16_mask(lanes, begun) & _mm512_cmpgt_epi16_mask(lanes, past_end);
    }
    const __m512i out = flight.step(at, gathering, made, masked);
    if (in_first)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(first_lanes) + t, _mm512_maskz_extracti64x4_epi64(0xF, out, 0));
    if (in_second)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(second_lanes) + (t - lag),
                          _mm512_maskz_extracti64x4_epi64(0xF, out, 1));
  }
  return pass_on(second_lanes, n2);
}

#endif
