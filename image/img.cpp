/*
 * Manages the pixel and palette buffers of an image: resize builds new ones, copies the overlap,
 * and lets clear release the old.
 */
#include "image/img.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/zero_pages.h"

void Img::clear() {
  // The mapped size goes back together with the pointer it came with, so the two fields must
  // change as a pair.
  free_zeroed(_pixels, _mapped);
  _pixels = nullptr;
  _mapped = 0;
  delete[] _palette;
  _palette = nullptr;
  _height = 0;
  _width = 0;
  _num_colors = 0;
}

void Img::resize(int32_t w, int32_t h, int32_t n) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  n = std::max(n, 0);
  const size_t new_width = static_cast<size_t>(w);
  // Zeroed, so that rows a short GIF never reaches are background, not leftovers.
  size_t mapped;
  auto* pixels = zeroed_bytes(new_width * static_cast<size_t>(h), mapped);
  auto* palette = new ImgColor[static_cast<size_t>(n)];

  if (_pixels) {
    const size_t keep_width = static_cast<size_t>(std::min(w, _width));
    const int32_t keep_rows = std::min(h, _height);
    // Copied row by row because the old and new strides may differ.
    for (int32_t y = 0; y < keep_rows; ++y)
      std::memcpy(pixels + static_cast<size_t>(y) * new_width,
                  _pixels + static_cast<size_t>(y) * static_cast<size_t>(_width), keep_width);
  }
  if (_palette) std::copy_n(_palette, std::min(n, _num_colors), palette);

  // This also zeroes the old sizes, so it must follow the copying and precede the assignments.
  clear();
  _width = w;
  _height = h;
  _pixels = pixels;
  _mapped = mapped;
  _num_colors = n;
  _palette = palette;
}
