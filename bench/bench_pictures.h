// Pictures made in memory for the benchmarks.
#pragma once

#include <random>
#include <vector>

#include "testing/gif_writer.h"

// Smooth filled circles in two colours, or noise over the given number of colours.
inline GifPicture bench_picture(int size, bool noise, int colors) {
  GifPicture p;
  p._width = p._height = size;
  p._colors = colors;
  p._pixels.resize(static_cast<size_t>(size) * size);
  std::mt19937 random(5);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int dx = x % 512 - 256, dy = y % 512 - 256;
      p._pixels[static_cast<size_t>(y) * size + x] =
          noise ? static_cast<unsigned char>(random() % colors) : (dx * dx + dy * dy < 200 * 200 ? 1 : 0);
    }
  return p;
}
