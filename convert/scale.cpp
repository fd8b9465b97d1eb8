/*
 * Resamples a picture of palette indexes into a grid of ink (1) and background (0), in
 * whole-number arithmetic throughout. scale_to_columns works out the target size, fills a second
 * Img through shrink when the width falls or enlarge when it grows, then swaps the two pictures'
 * members so that the caller's object holds the result. Shrinking weighs overlapping areas, while
 * enlarging samples one source pixel for each target pixel.
 */
#include "convert/scale.h"

#include <utility>
#include <vector>

#include "convert/match/cell_bits.h"
#include "image/img.h"

namespace {

// Source pixel i covers [i * to, (i + 1) * to) and target pixel j covers [j * from,
// (j + 1) * from) on a common axis: how much of target j each source pixel covers.
struct Span {
  int32_t first;                 // the first source pixel
  std::vector<int64_t> weights;  // the overlap of it and of each following one
};

// With from 5 and to 3, target 1 covers [5, 10) and source pixels are 3 units wide, so first is 1
// and the weights are 1, 3, 1. Each target's weights add up to from.
std::vector<Span> spans(int32_t from, int32_t to) {
  std::vector<Span> out(static_cast<size_t>(to));
  for (int32_t j = 0; j < to; ++j) {
    const int64_t begin = int64_t{j} * from, end = begin + from;
    Span& span = out[static_cast<size_t>(j)];
    span.first = static_cast<int32_t>(begin / to);
    for (int64_t i = span.first; i * to < end; ++i) {
      const int64_t lo = std::max(begin, i * to), hi = std::min(end, (i + 1) * to);
      span.weights.push_back(hi - lo);
    }
  }
  return out;
}

// The source pixel under the centre of target pixel j.
int32_t centre(int32_t j, int32_t from, int32_t to) {
  // For j below to, 2j + 1 is below 2 * to, so the result stays below from.
  return static_cast<int32_t>((2 * int64_t{j} + 1) * from / (2 * int64_t{to}));
}

void shrink(const Img& source, Img& target) {
  const int32_t w = source._width, h = source._height, tw = target._width, th = target._height;
  const std::vector<Span> across = spans(w, tw), down = spans(h, th);
  const int64_t half_area = int64_t{w} * h;  // ink needs twice its area at least this
  std::vector<int64_t> row_ink(static_cast<size_t>(tw));
  std::vector<int64_t> ink(static_cast<size_t>(tw));
  for (int32_t ty = 0; ty < th; ++ty) {
    std::fill(ink.begin(), ink.end(), 0);
    const Span& rows = down[static_cast<size_t>(ty)];
    for (size_t k = 0; k < rows.weights.size(); ++k) {
      const unsigned char* row = source._pixels + static_cast<size_t>(rows.first + k) * w;
      for (int32_t tx = 0; tx < tw; ++tx) {
        const Span& cols = across[static_cast<size_t>(tx)];
        int64_t sum = 0;
        for (size_t m = 0; m < cols.weights.size(); ++m) sum += row[cols.first + m] != 0 ? cols.weights[m] : 0;
        // An overlap's area is its width times its height, so a target pixel wholly of ink reaches
        // w * h.
        ink[static_cast<size_t>(tx)] += sum * rows.weights[k];
      }
    }
    unsigned char* out = target._pixels + static_cast<size_t>(ty) * tw;
    for (int32_t tx = 0; tx < tw; ++tx) out[tx] = 2 * ink[static_cast<size_t>(tx)] >= half_area ? 1 : 0;
  }
}

void enlarge(const Img& source, Img& target) {
  const int32_t w = source._width, h = source._height, tw = target._width, th = target._height;
  std::vector<int32_t> from_col(static_cast<size_t>(tw));
  for (int32_t tx = 0; tx < tw; ++tx) from_col[static_cast<size_t>(tx)] = centre(tx, w, tw);
  for (int32_t ty = 0; ty < th; ++ty) {
    const unsigned char* row = source._pixels + static_cast<size_t>(centre(ty, h, th)) * w;
    unsigned char* out = target._pixels + static_cast<size_t>(ty) * tw;
    for (int32_t tx = 0; tx < tw; ++tx) out[tx] = row[from_col[static_cast<size_t>(tx)]] != 0 ? 1 : 0;
  }
}

}  // namespace

int64_t scaled_height(int32_t width, int32_t height, int32_t columns) {
  const int64_t w = width, target = int64_t{kCellWidth} * columns;
  // Adding w before dividing by 2w rounds halves up: 16 x 5 at one column of 8 pixels gives (80 +
  // 16) / 32 = 3, for 2.5. A zero width would divide by zero, so scale_to_columns rules it out
  // before calling.
  const int64_t h = (2 * int64_t{height} * target + w) / (2 * w);
  return h < 1 ? 1 : h;
}

bool scale_to_columns(Img& picture, int32_t columns) {
  const int32_t target_width = kCellWidth * columns;
  if (picture._width == target_width || picture._width <= 0 || picture._height <= 0) return true;
  const int64_t target_height = scaled_height(picture._width, picture._height, columns);
  // Tested in 64 bits before the height is narrowed for resize, with a cell's height to spare
  // below INT32_MAX.
  if (target_height > INT32_MAX - kCellHeight) return false;  // no picture can be that tall
  Img scaled;
  scaled.resize(target_width, static_cast<int32_t>(target_height), picture._num_colors);
  if (target_width < picture._width)
    shrink(picture, scaled);
  else
    enlarge(picture, scaled);
  std::swap(picture._width, scaled._width);
  std::swap(picture._height, scaled._height);
  std::swap(picture._num_colors, scaled._num_colors);
  std::swap(picture._pixels, scaled._pixels);
  std::swap(picture._palette, scaled._palette);
  return true;
}
