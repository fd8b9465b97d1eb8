#include "convert/match/shade_match.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "convert/picture/black_and_white.h"
#include "convert/plain_math.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Pixel by pixel: of the squared differences, the cell's own sum of squares is the same for
// every glyph, and a glyph's ink adds 255 * 255 - 2 * 255 * d for each pixel of darkness d
// it covers, so the closest glyph has the least 255 * ink pixels - 2 * (darkness under ink).
//
// Seen from a way off, through a blur K: the glyph g in its cell, the surroundings as they
// should be, differ from the picture by K (g - c) alone, whose square is g'Mg - 2 (Mg)'c +
// c'Mc with M = K'K, for a Gaussian K another Gaussian, sqrt(2) times as wide. So the closest
// glyph has the least 255 g'Mg - 2 (Mg)'c, with g 1 on ink: Mg is the glyph "seen".

namespace {

// Text cannot be darker than its darkest glyph: black is shown as 5/6 of that glyph's share
// of ink, and every darkness in proportion (the cell's darkness times this, over 112).
int64_t compress(const ShadeMasks& shades) { return shades._darkest * 5 / 6; }

}  // namespace

void build_shade_masks(const GlyphMasks& masks, ShadeMasks& shades) {
  std::memset(shades._ink, 0, sizeof shades._ink);
  std::memset(shades._seen, 0, sizeof shades._seen);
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
          shades._ink[g][y * kCellWidth + x] = 255;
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
    int64_t weight = 0;
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellWidth; ++x) {
        const auto s = static_cast<int16_t>(round_half_away(seen[y][x] * 1024));
        shades._seen[g][y * kCellWidth + x] = s;
        if (cell_pixel(masks._glyph[g], x, y)) weight += s;
      }
    shades._seen_weight[g] = weight;
  }
  shades._darkest = 1;
  for (int g = 0; g < kGlyphCount; ++g) shades._darkest = std::max(shades._darkest, shades._ink_pixels[g]);
  build_shade_shortlist(shades._seen, shades._seen_weight, compress(shades), shades._shortlist);
}

namespace {

// The first of the least scores.
int least(const int64_t* score) {
  int best = 0;
  for (int g = 1; g < kGlyphCount; ++g)
    if (score[g] < score[best]) best = g;
  return kFirstChar + best;
}

int pixel_by_pixel(const unsigned char* cell, const ShadeMasks& shades) {
  int64_t score[kGlyphCount];
  for (int g = 0; g < kGlyphCount; ++g) {
    int32_t under_ink = 0;
    for (int i = 0; i < kCellPixels; ++i) under_ink += shades._ink[g][i] ? cell[i] : 0;
    score[g] = 255 * int64_t{shades._ink_pixels[g]} - 2 * int64_t{under_ink};
  }
  return least(score);
}

int seen_plain(const unsigned char* cell, const ShadeMasks& shades) {
  int64_t score[kGlyphCount];
  for (int g = 0; g < kGlyphCount; ++g) {
    int64_t dot = 0;
    for (int i = 0; i < kCellPixels; ++i) dot += int64_t{shades._seen[g][i]} * cell[i];
    score[g] = 255 * kCellPixels * shades._seen_weight[g] - 2 * dot * compress(shades);
  }
  return least(score);
}

#if defined(__x86_64__)
// Only the glyphs the shortlist keeps are scored, each against the whole cell.
[[gnu::target("avx2,fma")]] int seen_avx2(const unsigned char* cell, const ShadeMasks& shades) {
  alignas(32) uint16_t wide[kShadeCellBytes];  // the cell's darkness as 16-bit numbers
  for (int k = 0; k < kShadeCellBytes / 16; ++k)
    _mm256_store_si256(reinterpret_cast<__m256i*>(wide + 16 * k),
                       _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 16 * k))));
  uint32_t listed[3];
  shortlist_avx2_fma(wide, shades._shortlist, listed);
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
          255 * kCellPixels * shades._seen_weight[g] - 2 * int64_t{_mm_cvtsi128_si32(half)} * compress(shades);
      if (best < 0 || score < best_score) best = g, best_score = score;
    }
  return kFirstChar + best;
}
#endif

}  // namespace

int choose_shade(const unsigned char* cell, const ShadeMasks& shades) {
  if (all_paper(cell, kCellPixels)) return kFirstChar;
  if (!has_grey(cell, kCellPixels)) return pixel_by_pixel(cell, shades);
  return seen_plain(cell, shades);
}

int choose_shade_fast(const unsigned char* cell, const ShadeMasks& shades) {
  if (all_paper(cell, kCellPixels)) return kFirstChar;
  if (!has_grey(cell, kCellPixels)) return pixel_by_pixel(cell, shades);
#if defined(__x86_64__)
  if (has_avx2() && has_fma() && shades._shortlist._usable) return seen_avx2(cell, shades);
#endif
  return seen_plain(cell, shades);
}

bool black_and_white(const unsigned char* cell, CellBits& bits) {
  if (has_grey(cell, kCellPixels)) return false;
  bits = pack_cell(cell, kCellWidth);
  return true;
}
