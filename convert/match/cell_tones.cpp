#include "convert/match/cell_tones.h"

#include <cstring>

#include "convert/match/shade_match.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// With AVX-512's byte lookups: 64 darknesses at a time, each half of the table looked up by
// the low seven bits and the half chosen by the eighth, where the lookups one by one
// took 30 % of a new cell's time through grey's cache.
[[gnu::target("avx2,avx512f,avx512bw,avx512vbmi")]] void tone_cell_avx512(const unsigned char* cell,
                                                                          const ToneTable& tones, unsigned char* out) {
  static_assert(kCellPixels > 64 && kCellPixels <= 128 && kShadeCellBytes == 128, "two runs of 64 a cell");
  const __m512i dark[2] = {_mm512_loadu_si512(tones.data()), _mm512_loadu_si512(tones.data() + 64)};
  const __m512i light[2] = {_mm512_loadu_si512(tones.data() + 128), _mm512_loadu_si512(tones.data() + 192)};
  const __mmask64 rest = (__mmask64{1} << (kCellPixels - 64)) - 1;
  for (int run = 0; run < 2; ++run) {
    const __mmask64 held = run == 0 ? ~__mmask64{0} : rest;
    const __m512i at = _mm512_maskz_loadu_epi8(held, cell + 64 * run);
    const __m512i low = _mm512_permutex2var_epi8(dark[0], at, dark[1]);
    const __m512i high = _mm512_permutex2var_epi8(light[0], at, light[1]);
    const __m512i toned = _mm512_mask_blend_epi8(_mm512_movepi8_mask(at), low, high);
    _mm512_storeu_si512(out + 64 * run, _mm512_maskz_mov_epi8(held, toned));
  }
}

}  // namespace
#endif

void tone_cell(const unsigned char* cell, const ToneTable& tones, unsigned char* out) {
#if defined(__x86_64__)
  if (has_avx512_bytes()) return tone_cell_avx512(cell, tones, out);
#endif
  for (int i = 0; i < kCellPixels; ++i) out[i] = tones[cell[i]];
  std::memset(out + kCellPixels, 0, kShadeCellBytes - kCellPixels);
}
