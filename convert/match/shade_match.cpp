#include "convert/match/shade_match.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
  std::memset(shades._seen_pairs, 0, sizeof shades._seen_pairs);
  for (int g = 0; g < kGlyphCount; ++g)
    for (int i = 0; i < kCellPixels; ++i) shades._seen_pairs[i / 2][g / 8][2 * (g % 8) + i % 2] = shades._seen[g][i];
  shades._darkest = 1;
  for (int g = 0; g < kGlyphCount; ++g) shades._darkest = std::max(shades._darkest, shades._ink_pixels[g]);
}

namespace {

bool paper(const unsigned char* cell) {
  uint64_t any = 0;
  for (int i = 0; i < kCellPixels; i += 8) {
    uint64_t word;
    std::memcpy(&word, cell + i, 8);
    any |= word;
  }
  return any == 0;
}

bool black_and_white(const unsigned char* cell) {
  for (int i = 0; i < kCellPixels; ++i)
    if (cell[i] != 0 && cell[i] != 255) return false;
  return true;
}

// Text cannot be darker than its darkest glyph: black is shown as 5/6 of that glyph's share
// of ink, and every darkness in proportion (the cell's darkness times this, over 112).
int64_t compress(const ShadeMasks& shades) { return shades._darkest * 5 / 6; }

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
// Eight glyphs at a time: each pair of the cell's pixels against the pair's seen ink of
// every glyph, so the sums need no adding across a vector.
[[gnu::target("avx2")]] int seen_avx2(const unsigned char* cell, const ShadeMasks& shades) {
  alignas(32) uint16_t wide[kShadeCellBytes];  // the cell's darkness as 16-bit numbers
  for (int k = 0; k < kShadeCellBytes / 16; ++k)
    _mm256_store_si256(reinterpret_cast<__m256i*>(wide + 16 * k),
                       _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cell + 16 * k))));
  alignas(32) int32_t dot[8 * kShadeGroups];
  // Half the groups at a time, so that every sum stays in a register.
  constexpr int kHalf = (kShadeGroups + 1) / 2;
  for (int from = 0; from < kShadeGroups; from += kHalf) {
    __m256i sum[kHalf];
    for (auto& s : sum) s = _mm256_setzero_si256();
    for (int pair = 0; pair < kCellPixels / 2; ++pair) {
      uint32_t both;
      std::memcpy(&both, wide + 2 * pair, 4);
      const __m256i c = _mm256_set1_epi32(static_cast<int>(both));
      const auto* seen = reinterpret_cast<const __m256i*>(shades._seen_pairs[pair]) + from;
      for (int q = 0; q < kHalf; ++q)
        sum[q] = _mm256_add_epi32(sum[q], _mm256_madd_epi16(c, _mm256_load_si256(seen + q)));
    }
    for (int q = 0; q < kHalf && from + q < kShadeGroups; ++q)
      _mm256_store_si256(reinterpret_cast<__m256i*>(dot + 8 * (from + q)), sum[q]);
  }
  int64_t score[kGlyphCount];
  for (int g = 0; g < kGlyphCount; ++g)
    score[g] = 255 * kCellPixels * shades._seen_weight[g] - 2 * int64_t{dot[g]} * compress(shades);
  return least(score);
}
#endif

}  // namespace

int choose_shade(const unsigned char* cell, const ShadeMasks& shades) {
  if (paper(cell)) return kFirstChar;
  if (black_and_white(cell)) return pixel_by_pixel(cell, shades);
  return seen_plain(cell, shades);
}

int choose_shade_fast(const unsigned char* cell, const ShadeMasks& shades) {
  if (paper(cell)) return kFirstChar;
  if (black_and_white(cell)) return pixel_by_pixel(cell, shades);
#if defined(__x86_64__)
  if (has_avx2()) return seen_avx2(cell, shades);
#endif
  return seen_plain(cell, shades);
}

bool black_and_white(const unsigned char* cell, CellBits& bits) {
  bits = CellBits{};
  for (int i = 0; i < kCellPixels; ++i) {
    if (cell[i] != 0 && cell[i] != 255) return false;
    if (cell[i]) (i < 64 ? bits._lo : bits._hi) |= uint64_t{1} << (i % 64);
  }
  return true;
}
