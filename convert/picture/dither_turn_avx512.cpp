// A band's rows turned into the diffusion's steps and back with AVX-512: 32 steps at a time,
// each 512-bit register two of the 16 x 16 turns that AVX2 makes one at a time. The same
// steps and the same ink, from and to the same bytes.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

#include "convert/picture/dither.h"
#include "convert/picture/dither_steps.h"

namespace {

// Sixteen registers of 32 16-bit numbers turned as two 16 x 16 blocks side by side: number j
// of register k of each half becomes number k of register j of that half.
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void turn_two_blocks(__m512i* m) {
  // (The forms with a mask of all lanes: GCC 12 takes the others' unused operand for an
  // uninitialized one.)
  __m512i b[16], c[16];
  for (int i = 0; i < 16; i += 2) {
    b[i] = _mm512_maskz_unpacklo_epi16(~__mmask32{0}, m[i], m[i + 1]);
    b[i + 1] = _mm512_maskz_unpackhi_epi16(~__mmask32{0}, m[i], m[i + 1]);
  }
  for (int i = 0; i < 16; i += 4) {
    c[i] = _mm512_maskz_unpacklo_epi32(0xFFFF, b[i], b[i + 2]);
    c[i + 1] = _mm512_maskz_unpackhi_epi32(0xFFFF, b[i], b[i + 2]);
    c[i + 2] = _mm512_maskz_unpacklo_epi32(0xFFFF, b[i + 1], b[i + 3]);
    c[i + 3] = _mm512_maskz_unpackhi_epi32(0xFFFF, b[i + 1], b[i + 3]);
  }
  for (int i = 0; i < 16; i += 8)
    for (int j = 0; j < 4; ++j) {
      b[i + 2 * j] = _mm512_maskz_unpacklo_epi64(0xFF, c[i + j], c[i + j + 4]);
      b[i + 2 * j + 1] = _mm512_maskz_unpackhi_epi64(0xFF, c[i + j], c[i + j + 4]);
    }
  // Within each half, the low 128 bits of two registers, and the high: as AVX2's
  // permute2x128, both halves at once.
  const __m512i lows = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
  const __m512i highs = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
  for (int j = 0; j < 8; ++j) {
    m[j] = _mm512_permutex2var_epi64(b[j], lows, b[j + 8]);
    m[j + 8] = _mm512_permutex2var_epi64(b[j], highs, b[j + 8]);
  }
}

}  // namespace

// Row k's 32 pixels from step t0, 4k behind row 0, as darkness 255 less the value; each of
// the 32 steps then holds every row's pixel: steps t0 + j and t0 + 16 + j in register j.
[[gnu::target("avx512f,avx512bw")]] int32_t Dither::make_steps_avx512(Steps& out) {
  const int32_t n = out.rows;
  const auto steps = static_cast<int32_t>(out.skewed.size() / 16);
  auto* skewed = reinterpret_cast<__m256i*>(out.skewed.data());
  const __m512i white = _mm512_set1_epi16(255);
  int32_t t0 = 0;
  for (; t0 + 32 <= steps; t0 += 32) {
    __m512i block[16];
    for (int32_t k = 0; k < 16; ++k) {
      if (k >= n) {
        block[k] = _mm512_setzero_si512();
        continue;
      }
      const unsigned char* from = &out.padded[static_cast<size_t>(k) * out.row_length + kRoom + t0 - kSkew * k];
      block[k] =
          _mm512_sub_epi16(white, _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from))));
    }
    turn_two_blocks(block);
    for (int32_t j = 0; j < 16; ++j) {
      _mm256_storeu_si256(skewed + t0 + j, _mm512_maskz_extracti64x4_epi64(0xF, block[j], 0));
      _mm256_storeu_si256(skewed + t0 + 16 + j, _mm512_maskz_extracti64x4_epi64(0xF, block[j], 1));
    }
  }
  return t0;
}

[[gnu::target("avx512f,avx512bw")]] int32_t Dither::make_ink_avx512(Steps& out) {
  const int32_t n = out.rows;
  const auto steps = static_cast<int32_t>(out.skewed.size() / 16);
  const auto* skewed = reinterpret_cast<const __m256i*>(out.skewed.data());
  const __m512i one = _mm512_set1_epi16(1);
  int32_t t0 = 0;
  for (; t0 + 32 <= steps; t0 += 32) {
    __m512i block[16];
    for (int32_t j = 0; j < 16; ++j)
      block[j] = _mm512_maskz_inserti64x4(0xFF, _mm512_castsi256_si512(_mm256_loadu_si256(skewed + t0 + j)),
                                          _mm256_loadu_si256(skewed + t0 + 16 + j), 1);
    turn_two_blocks(block);
    for (int32_t k = 0; k < n; ++k) {
      const __m512i ink = _mm512_maskz_andnot_epi32(0xFFFF, block[k], one);  // where it was not shown white
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(&out.padded[static_cast<size_t>(k) * out.row_length + kRoom + t0 - kSkew * k]),
          _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, ink));
    }
  }
  return t0;
}
#endif
