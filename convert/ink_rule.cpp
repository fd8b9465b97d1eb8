#include "convert/ink_rule.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "gif/gif.h"
#include "image/img.h"

namespace {

constexpr int kMidGrey = 128;

// How many pixels of row y arrived.
size_t arrived_in(const std::vector<int32_t>& arrived, int32_t y, size_t width) {
  if (arrived.empty()) return width;
  return static_cast<size_t>(y) < arrived.size() ? std::min(width, static_cast<size_t>(arrived[static_cast<size_t>(y)])) : 0;
}

// The most frequent index among the pixels that arrived, the lowest among equals.
int most_common_index(const Img& picture, const std::vector<int32_t>& arrived) {
  std::array<size_t, 256> counts{};
  const auto width = static_cast<size_t>(picture._width);
  for (int32_t y = 0; y < picture._height; ++y) {
    const unsigned char* row = picture._pixels + static_cast<size_t>(y) * width;
    const size_t n = arrived_in(arrived, y, width);
    for (size_t x = 0; x < n; ++x) ++counts[row[x]];
  }
  int best = 0;
  for (int index = 1; index < 256; ++index)
    if (counts[index] > counts[best]) best = index;
  return best;
}

// A table from index to ink, applied to every pixel that arrived; the others are 0 as the
// picture was made, which is background.
void map_pixels(Img& picture, const std::array<unsigned char, 256>& ink, const std::vector<int32_t>& arrived) {
  const auto width = static_cast<size_t>(picture._width);
  for (int32_t y = 0; y < picture._height; ++y) {
    unsigned char* row = picture._pixels + static_cast<size_t>(y) * width;
    const size_t n = arrived_in(arrived, y, width);
    for (size_t x = 0; x < n; ++x) row[x] = ink[row[x]];
  }
}

// Floyd-Steinberg over the luminance, row by row from the left: 7/16 of a pixel's error to
// the right, 3/16 below left, 5/16 below, 1/16 below right. Ink where the result is black.
void dither(Img& picture, const std::array<int, 256>& lum, int transparent, const std::vector<int32_t>& arrived) {
  const auto width = static_cast<size_t>(picture._width);
  // Errors for this row and the next, with a guard column at each side.
  std::vector<int> here(width + 2, 0), below(width + 2, 0);
  for (int32_t y = 0; y < picture._height; ++y) {
    unsigned char* row = picture._pixels + static_cast<size_t>(y) * width;
    const size_t n = arrived_in(arrived, y, width);
    for (size_t x = 0; x < width; ++x) {
      if (x >= n || row[x] == transparent) {
        row[x] = 0;  // background, and its error goes nowhere
        continue;
      }
      const int value = lum[row[x]] + here[x + 1];
      const int shown = value < kMidGrey ? 0 : 255;
      const int error = value - shown;
      row[x] = shown == 0 ? 1 : 0;
      here[x + 2] += error * 7 / 16;
      below[x] += error * 3 / 16;
      below[x + 1] += error * 5 / 16;
      below[x + 2] += error * 1 / 16;
    }
    here.swap(below);
    std::fill(below.begin(), below.end(), 0);
  }
}

}  // namespace

int luminance(const _GIF_ColorEntry* table, long entries, int index) {
  if (!table || index < 0 || index >= entries) return 0;
  const _GIF_ColorEntry& c = table[index];
  return (299 * c._red + 587 * c._green + 114 * c._blue) / 1000;
}

void apply_ink_rule(Img& picture, InkMode mode, const _GIF_ColorEntry* table, long entries, int transparent,
                    const std::vector<int32_t>& arrived) {
  if (mode == InkMode::kIndex) return;
  std::array<int, 256> lum{};
  for (int index = 0; index < 256; ++index) lum[index] = luminance(table, entries, index);
  if (mode == InkMode::kDither) {
    dither(picture, lum, transparent, arrived);
    return;
  }
  std::array<unsigned char, 256> ink{};
  const int background = mode == InkMode::kCommon ? most_common_index(picture, arrived) : -1;
  for (int index = 0; index < 256; ++index) {
    switch (mode) {
      case InkMode::kCommon:
        ink[index] = index != background;
        break;
      case InkMode::kDark:
        ink[index] = lum[index] < kMidGrey;
        break;
      default:
        ink[index] = lum[index] >= kMidGrey;
        break;
    }
  }
  if (transparent >= 0 && transparent < 256) ink[transparent] = 0;
  map_pixels(picture, ink, arrived);
}
