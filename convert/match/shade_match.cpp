#include "convert/match/shade_match.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "convert/picture/black_and_white.h"
#include "convert/plain_math.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Seen from a way off, through a blur K: the glyph g in its cell, the surroundings as they
// should be, differ from the picture's tones t by K (g - t) alone, whose square is
// (g - t)'M(g - t) with M = K'K, for a Gaussian K another Gaussian, sqrt(2) times as wide.
// The whole darkness's difference, squared, is (g - t)'(11')(g - t), with 1 all ones: so
// the score is (g - t)'M'(g - t) for M' = M + (kToneWeight / 112) 11', that is g'M'g -
// 2 (M'g)'t + t'M't, and the closest glyph has the least 255 * 112 g'M'g - 2 compress (M'g)'c
// for the cell's darkness c, t = c compress / (255 * 112), and g 1 on ink: M'g is the glyph
// "seen".

void build_shade_masks(const GlyphMasks& masks, ShadeMasks& shades) {
  std::memset(shades._seen, 0, sizeof shades._seen);
  std::vector<std::array<uint16_t, kPaddedGlyphCount>> blur_at(kCellPixels);  // by pixel, then glyph
  const double sigma = kShadeBlur * 1.4142135623730951;    // sqrt(2), as closely as a double holds it
  double kernel[2 * kCellHeight + 1][2 * kCellWidth + 1];  // by the distance across and down
  double total = 0;
  for (int dy = -kCellHeight; dy <= kCellHeight; ++dy)
    for (int dx = -kCellWidth; dx <= kCellWidth; ++dx)
      total += kernel[dy + kCellHeight][dx + kCellWidth] = exponential(-(dx * dx + dy * dy) / (2 * sigma * sigma));
  // Each kernel weight over the total once, and each glyph's ink as a list in reading
  // order: the same divisions, and the same sums in the same order, as taking every pixel.
  for (auto& row : kernel)
    for (double& k : row) k /= total;
  for (int g = 0; g < kGlyphCount; ++g) {
    shades._ink_pixels[g] = 0;
    int ink_x[kCellPixels], ink_y[kCellPixels], inked = 0;
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellWidth; ++x)
        if (cell_pixel(masks._glyph[g], x, y)) {
          ++shades._ink_pixels[g];
          ink_x[inked] = x, ink_y[inked] = y, ++inked;
        }
    // Every pixel's sum at once, ink pixel after ink pixel: each sum still takes its terms
    // in reading order.
    double seen[kCellHeight][kCellWidth] = {};
    for (int i = 0; i < inked; ++i)
      for (int y = 0; y < kCellHeight; ++y) {
        const double* row = kernel[ink_y[i] - y + kCellHeight] + ink_x[i] + kCellWidth;
        for (int x = 0; x < kCellWidth; ++x) seen[y][x] += row[-x];
      }
    // The blur and the whole darkness, (kToneWeight / 112) 11'g, each rounded by itself.
    const auto whole =
        static_cast<int32_t>(round_half_away(static_cast<double>(kToneWeight) * inked / kCellPixels * 1024));
    int64_t weight = 0;
    shades._blur_total[g] = 0;
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellWidth; ++x) {
        const auto blur = static_cast<int32_t>(round_half_away(seen[y][x] * 1024));  // 0 to 1024
        const auto s = static_cast<int16_t>(blur + whole);
        shades._seen[g][y * kCellWidth + x] = s;
        blur_at[y * kCellWidth + x][g] = static_cast<uint16_t>(blur);
        shades._blur_total[g] += blur;
        if (cell_pixel(masks._glyph[g], x, y)) weight += s;
      }
    shades._seen_weight[g] = weight;
    shades._whole[g] = whole;
    shades._weight_score[g] = static_cast<int32_t>(kCellPixels * weight);  // at most 112 * 112 * 3072
  }
  for (int g = kGlyphCount; g < kPaddedGlyphCount; ++g) {
    for (auto& pixel : blur_at) pixel[g] = 0;
    shades._blur_total[g] = shades._whole[g] = 0;
    shades._weight_score[g] = std::numeric_limits<int32_t>::max();
  }
  for (int four = 0; four < kCellPixels / 4; ++four)
    for (int which = 0; which < 16; ++which)
      for (int g = 0; g < kPaddedGlyphCount; ++g) {
        int sum = 0;
        for (int b = 0; b < 4; ++b)
          if (which >> b & 1) sum += blur_at[4 * four + b][g];
        shades._blur_of_four[four][which][g] = static_cast<uint16_t>(sum);  // at most 4 * 1024
      }
  shades._darkest = 1;
  for (int g = 0; g < kGlyphCount; ++g) shades._darkest = std::max(shades._darkest, shades._ink_pixels[g]);
  shades._compress = std::max<int64_t>(1, int64_t{shades._darkest} * kBlackInTenths / 10);
  build_shade_shortlist(shades._seen, shades._seen_weight, shades._compress, shades._shortlist);
}

namespace {

// The first of the least scores.
int least(const int64_t* score) {
  int best = 0;
  for (int g = 1; g < kGlyphCount; ++g)
    if (score[g] < score[best]) best = g;
  return kFirstChar + best;
}

int seen_plain(const unsigned char* cell, const ShadeMasks& shades) {
  int64_t score[kGlyphCount];
  for (int g = 0; g < kGlyphCount; ++g) {
    int64_t dot = 0;
    for (int i = 0; i < kCellPixels; ++i) dot += int64_t{shades._seen[g][i]} * cell[i];
    score[g] = 255 * kCellPixels * shades._seen_weight[g] - 2 * dot * shades._compress;
  }
  return least(score);
}

#if defined(__x86_64__)
// The cell's darkness as 16-bit numbers, as the shortlist takes it.
[[gnu::target("avx2")]] void widen(const unsigned char* cell, uint16_t* wide) {
  for (int k = 0; k < kShadeCellBytes / 16; ++k)
    _mm256_store_si256(reinterpret_cast<__m256i*>(wide + 16 * k),
                       _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 16 * k))));
}

// Only the glyphs the shortlist keeps are scored, each against the whole cell; a glyph kept
// alone is the choice unscored, as every glyph of the least score is kept (most of a
// photograph's cells).
[[gnu::target("avx2,fma")]] int scored_avx2(const uint16_t* wide, const uint32_t listed[3], const ShadeMasks& shades) {
  if (std::popcount(listed[0]) + std::popcount(listed[1]) + std::popcount(listed[2]) == 1)
    for (int word = 0;; ++word)
      if (listed[word] != 0) return kFirstChar + 32 * word + std::countr_zero(listed[word]);
  int best = -1;
  int64_t best_score = 0;
  for (int word = 0; word < 3; ++word)
    for (uint32_t bits = listed[word]; bits != 0; bits &= bits - 1) {
      const int g = 32 * word + std::countr_zero(bits);
      __m256i sum = _mm256_setzero_si256();
      for (int k = 0; k < kShadeCellBytes / 16; ++k)
        sum = _mm256_add_epi32(
            sum, _mm256_madd_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(wide + 16 * k)),
                                   _mm256_load_si256(reinterpret_cast<const __m256i*>(shades._seen[g] + 16 * k))));
      __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
      half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
      half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
      const int64_t score =
          255 * kCellPixels * shades._seen_weight[g] - 2 * int64_t{_mm_cvtsi128_si32(half)} * shades._compress;
      if (best < 0 || score < best_score) best = g, best_score = score;
    }
  return kFirstChar + best;
}

[[gnu::target("avx2,fma")]] int seen_avx2(const unsigned char* cell, const ShadeMasks& shades) {
  alignas(32) uint16_t wide[kShadeCellBytes];
  widen(cell, wide);
  uint32_t listed[3];
  if (has_avx512_dot() && shades._shortlist._whole_usable)
    shortlist_avx512(wide, shades._shortlist, listed);
  else
    shortlist_avx2_fma(wide, shades._shortlist, listed);
  return scored_avx2(wide, listed, shades);
}

[[gnu::target("avx2,fma")]] void seen_two_avx2(const unsigned char* first, const unsigned char* second,
                                               const ShadeMasks& shades, int codes[2]) {
  alignas(32) uint16_t wide[2][kShadeCellBytes];
  widen(first, wide[0]);
  widen(second, wide[1]);
  uint32_t listed[2][3];
  if (has_avx512_dot() && shades._shortlist._whole_usable)
    shortlists_avx512(wide[0], wide[1], shades._shortlist, listed);
  else
    shortlists_avx2_fma(wide[0], wide[1], shades._shortlist, listed);
  codes[0] = scored_avx2(wide[0], listed[0], shades);
  codes[1] = scored_avx2(wide[1], listed[1], shades);
}

// Of a cell of black and white alone, the pixels whose blurs are summed: its ink, or the
// rest where they are fewer.
struct SummedInk {
  int inked;
  bool rest;
  uint64_t summed[2];
};
inline SummedInk summed_ink(const CellBits& cell) {
  constexpr uint64_t kHighPixels = (uint64_t{1} << (kCellPixels - 64)) - 1;
  const uint64_t ink[2] = {cell._lo, cell._hi & kHighPixels};
  const int inked = std::popcount(ink[0]) + std::popcount(ink[1]);
  const bool rest = inked > kCellPixels / 2;
  return {inked, rest, {rest ? ~ink[0] : ink[0], rest ? ~ink[1] & kHighPixels : ink[1]}};
}

// The runs of four pixels that hold a summed pixel (a bit at the first of each), and
// whether most do. Where most do, AVX-512 sums every run, the others' rows of the table 0,
// in a loop of fixed length: the search for them, and above all its end, which the
// processor cannot foresee, took as long as the sums (a cell of 40 % dots: 45 ns where it
// took 53 to 55).
struct RunsHeld {
  uint64_t runs[2];
  bool most;
};
inline RunsHeld runs_held(const uint64_t* summed) {
  constexpr uint64_t kLowOfFour = 0x1111111111111111ULL;
  constexpr int kMostRunsSought = 20;
  RunsHeld held{};
  for (int word = 0; word < 2; ++word)
    held.runs[word] = (summed[word] | summed[word] >> 1 | summed[word] >> 2 | summed[word] >> 3) & kLowOfFour;
  held.most = std::popcount(held.runs[0]) + std::popcount(held.runs[1]) > kMostRunsSought;
  return held;
}

// A row of the table of blurs added to every glyph's sum.
[[gnu::target("avx2"), gnu::always_inline]] inline void add_blur(const uint16_t* blur, __m256i* sums) {
  for (int k = 0; k < kPaddedGlyphCount / 16; ++k)
    sums[k] = _mm256_add_epi16(sums[k], _mm256_load_si256(reinterpret_cast<const __m256i*>(blur + 16 * k)));
}

// A cell of black and white alone: its seen ink under the cell's ink is the blur summed
// over the ink pixels, or over the rest taken from the whole (whichever are fewer: 56 blurs
// of at most 1024 fit 16 bits), plus the whole darkness once an ink pixel. Every glyph is
// scored exactly, in 32 bits (the largest terms are under 2^27), 8 at a time.
[[gnu::target("avx2")]] int black_and_white_avx2(const CellBits& cell, const ShadeMasks& shades) {
  const SummedInk ink = summed_ink(cell);
  const int inked = ink.inked;
  const bool rest = ink.rest;
  const uint64_t* summed = ink.summed;
  __m256i sums[kPaddedGlyphCount / 16];
  for (__m256i& sum : sums) sum = _mm256_setzero_si256();
  // Four pixels at once: each run of four that holds one summed, by which it holds. (Every
  // run, where most hold one, as with AVX-512 below, took longer here: twice the loads a
  // run. A cell of 40 % dots 77 to 87 ns against 67 to 71.)
  const RunsHeld held = runs_held(summed);
  for (int word = 0; word < 2; ++word)
    for (uint64_t runs = held.runs[word]; runs != 0; runs &= runs - 1) {
      const int at = std::countr_zero(runs);
      add_blur(shades._blur_of_four[16 * word + at / 4][summed[word] >> at & 15], sums);
    }
  const __m256i inked_times = _mm256_set1_epi32(inked);
  const __m256i twice_compress = _mm256_set1_epi32(static_cast<int32_t>(2 * shades._compress));
  alignas(32) int32_t score[kPaddedGlyphCount];
  __m256i least = _mm256_set1_epi32(std::numeric_limits<int32_t>::max());
  for (int k = 0; k < kPaddedGlyphCount / 8; ++k) {
    const __m128i half = k % 2 ? _mm256_extracti128_si256(sums[k / 2], 1) : _mm256_castsi256_si128(sums[k / 2]);
    __m256i under = _mm256_cvtepu16_epi32(half);
    if (rest)
      under = _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(shades._blur_total + 8 * k)), under);
    under = _mm256_add_epi32(
        under,
        _mm256_mullo_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(shades._whole + 8 * k)), inked_times));
    const __m256i s =
        _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(shades._weight_score + 8 * k)),
                         _mm256_mullo_epi32(under, twice_compress));
    _mm256_store_si256(reinterpret_cast<__m256i*>(score + 8 * k), s);
    least = _mm256_min_epi32(least, s);
  }
  least = _mm256_min_epi32(least, _mm256_permute2x128_si256(least, least, 1));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, 0x4E));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, 0xB1));
  // The first glyph of that score, eight at a time (one at a time, the search took as long
  // as the scoring).
  for (int k = 0;; ++k)
    if (const int hits = _mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(score + 8 * k)), least))))
      return kFirstChar + 8 * k + std::countr_zero(static_cast<unsigned>(hits));
}

[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void add_blur(const uint16_t* blur, __m512i* sums) {
  for (int k = 0; k < kPaddedGlyphCount / 32; ++k) sums[k] = _mm512_add_epi16(sums[k], _mm512_loadu_si512(blur + 32 * k));
}

// The same with AVX-512, 32 glyphs' sums and 16 glyphs' scores at a time: the same sums and
// scores, as they are whole numbers.
[[gnu::target("avx512f,avx512bw,avx2")]] int black_and_white_avx512(const CellBits& cell, const ShadeMasks& shades) {
  const SummedInk ink = summed_ink(cell);
  const int inked = ink.inked;
  const bool rest = ink.rest;
  const uint64_t* summed = ink.summed;
  constexpr int kSums = kPaddedGlyphCount / 32, kScores = kPaddedGlyphCount / 16;
  __m512i sums[kSums];
  for (__m512i& sum : sums) sum = _mm512_setzero_si512();
  const RunsHeld held = runs_held(summed);
  if (held.most) {
#pragma GCC unroll 28
    for (int run = 0; run < kCellPixels / 4; ++run)
      add_blur(shades._blur_of_four[run][summed[run / 16] >> (4 * (run % 16)) & 15], sums);
  } else {
    for (int word = 0; word < 2; ++word)
      for (uint64_t runs = held.runs[word]; runs != 0; runs &= runs - 1) {
        const int at = std::countr_zero(runs);
        add_blur(shades._blur_of_four[16 * word + at / 4][summed[word] >> at & 15], sums);
      }
  }
  const __m512i inked_times = _mm512_set1_epi32(inked);
  const __m512i twice_compress = _mm512_set1_epi32(static_cast<int32_t>(2 * shades._compress));
  __m512i score[kScores];
  __m512i least = _mm512_set1_epi32(std::numeric_limits<int32_t>::max());
  for (int k = 0; k < kScores; ++k) {
    // (The forms with a mask of all lanes: GCC 12 takes the others' unused operand for an
    // uninitialized one.)
    const __m256i half = k % 2 ? _mm512_maskz_extracti64x4_epi64(0xF, sums[k / 2], 1)
                               : _mm512_maskz_extracti64x4_epi64(0xF, sums[k / 2], 0);
    __m512i under = _mm512_maskz_cvtepu16_epi32(0xFFFF, half);
    if (rest) under = _mm512_sub_epi32(_mm512_loadu_si512(shades._blur_total + 16 * k), under);
    under = _mm512_add_epi32(under, _mm512_mullo_epi32(_mm512_loadu_si512(shades._whole + 16 * k), inked_times));
    score[k] =
        _mm512_sub_epi32(_mm512_loadu_si512(shades._weight_score + 16 * k), _mm512_mullo_epi32(under, twice_compress));
    least = _mm512_maskz_min_epi32(0xFFFF, least, score[k]);
  }
  __m256i half =
      _mm256_min_epi32(_mm512_maskz_extracti64x4_epi64(0xF, least, 0), _mm512_maskz_extracti64x4_epi64(0xF, least, 1));
  half = _mm256_min_epi32(half, _mm256_permute2x128_si256(half, half, 1));
  half = _mm256_min_epi32(half, _mm256_shuffle_epi32(half, 0x4E));
  half = _mm256_min_epi32(half, _mm256_shuffle_epi32(half, 0xB1));
  const __m512i least_all = _mm512_set1_epi32(_mm256_cvtsi256_si32(half));
  for (int k = 0;; ++k)
    if (const __mmask16 hits = _mm512_cmpeq_epi32_mask(score[k], least_all))
      return kFirstChar + 16 * k + std::countr_zero(static_cast<unsigned>(hits));
}
#endif

}  // namespace

namespace {

// What a cell's pixels are: all paper, black and white alone, or with a grey among them.
enum class CellKind { kPaper, kBlackAndWhite, kGrey };

#if defined(__x86_64__)
// The same answer with AVX-512, from two looks at the cell.
[[gnu::target("avx512f,avx512bw")]] CellKind kind_avx512(const unsigned char* cell) {
  static_assert(kCellPixels > 64 && kCellPixels <= 128, "two runs of 64 a cell");
  const __m512i first = _mm512_loadu_si512(cell);
  const __m512i rest = _mm512_maskz_loadu_epi8((__mmask64{1} << (kCellPixels - 64)) - 1, cell + 64);
  const __m512i black = _mm512_set1_epi8(-1);
  const __mmask64 inked_first = _mm512_test_epi8_mask(first, first), inked_rest = _mm512_test_epi8_mask(rest, rest);
  if ((inked_first | inked_rest) == 0) return CellKind::kPaper;
  const __mmask64 grey =
      _mm512_mask_cmpneq_epi8_mask(inked_first, first, black) | _mm512_mask_cmpneq_epi8_mask(inked_rest, rest, black);
  return grey != 0 ? CellKind::kGrey : CellKind::kBlackAndWhite;
}
#endif

CellKind kind_of(const unsigned char* cell) {
#if defined(__x86_64__)
  if (has_avx512_words()) return kind_avx512(cell);
#endif
  if (all_paper(cell, kCellPixels)) return CellKind::kPaper;
  return has_grey(cell, kCellPixels) ? CellKind::kGrey : CellKind::kBlackAndWhite;
}

}  // namespace

void choose_two_shades_fast(const unsigned char* first, const unsigned char* second, const ShadeMasks& shades,
                            int codes[2]) {
#if defined(__x86_64__)
  if (has_avx2() && has_fma() && shades._shortlist._usable && kind_of(first) == CellKind::kGrey &&
      kind_of(second) == CellKind::kGrey)
    return seen_two_avx2(first, second, shades, codes);
#endif
  codes[0] = choose_shade_fast(first, shades);
  codes[1] = choose_shade_fast(second, shades);
}

int choose_shade_bits(const CellBits& cell, const ShadeMasks& shades) {
  if (cell.blank()) return kFirstChar;
#if defined(__x86_64__)
  if (has_avx512_words()) return black_and_white_avx512(cell, shades);
  if (has_avx2()) return black_and_white_avx2(cell, shades);
#endif
  unsigned char pixels[kShadeCellBytes] = {};
  for (int p = 0; p < kCellPixels; ++p) pixels[p] = (p < 64 ? cell._lo >> p : cell._hi >> (p - 64)) & 1 ? 255 : 0;
  return seen_plain(pixels, shades);
}

int choose_shade(const unsigned char* cell, const ShadeMasks& shades) {
  if (all_paper(cell, kCellPixels)) return kFirstChar;
  return seen_plain(cell, shades);
}

int choose_shade_fast(const unsigned char* cell, const ShadeMasks& shades) {
  const CellKind kind = kind_of(cell);
  if (kind == CellKind::kPaper) return kFirstChar;
#if defined(__x86_64__)
  if (has_avx2() && kind == CellKind::kBlackAndWhite) return choose_shade_bits(pack_cell(cell, kCellWidth), shades);
  if (has_avx2() && has_fma() && shades._shortlist._usable) return seen_avx2(cell, shades);
#endif
  return seen_plain(cell, shades);
}
