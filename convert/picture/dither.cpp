#include "convert/picture/dither.h"

#include <algorithm>

namespace {

constexpr int kMidGrey = 128;

bool paper(const unsigned char* pixels, int32_t width) {
  return std::all_of(pixels, pixels + width, [](unsigned char p) { return p == 0; });
}

// A row of only black and white that no error reaches makes no error of its own: its ink is
// its black. False, with the row untouched, when it holds any grey.
bool black_and_white(unsigned char* pixels, int32_t width) {
  unsigned grey = 0;
  for (int32_t x = 0; x < width; ++x) grey |= static_cast<unsigned char>(pixels[x] + 1) > 1;
  if (grey) return false;
  for (int32_t x = 0; x < width; ++x) pixels[x] &= 1;
  return true;
}

// One row's diffusion, a pixel at a time: what is in flight between its pixels, and where
// the row's own errors come from and go.
struct RowInFlight {
  unsigned char* pixels;
  const int* above;  // the error each pixel was passed from the row above
  int* below;        // what it passes to the row below; [-1] and [width] are guards
  // 7/16 of the last error, to the right; what the pixels below left and below have
  // gathered so far.
  int right = 0, below_left = 0, below_here = 0;
  int passed = 0;  // any error passed down at all

  inline void pixel(int32_t x) {
    const int value = 255 - pixels[x] + above[x] + right;
    // All ones where the pixel is shown black: no branch, which a photograph would make
    // a coin toss.
    const int black = (value - kMidGrey) >> 31;
    const int error = value - (~black & 255);
    pixels[x] = static_cast<unsigned char>(black & 1);
    right = error * 7 / 16;
    below[x - 1] = below_left + error * 3 / 16;
    passed |= below[x - 1];
    below_left = below_here + error * 5 / 16;
    below_here = error * 1 / 16;
  }
  // After the last pixel: the pixel below it has all it will get.
  inline void end(int32_t width) {
    below[width - 1] = below_left;
    passed |= below_left;
  }
};

}  // namespace

Dither::Dither(int32_t width)
    : _width(width),
      _here(static_cast<size_t>(width) + 2, 0),
      _between(static_cast<size_t>(width) + 2, 0),
      _below(static_cast<size_t>(width) + 2, 0) {}

void Dither::row(unsigned char* pixels) {
  // Paper that no error reaches stays paper, and is not written: a picture's rows that never
  // came stay the zero pages they are.
  if (_here_quiet && paper(pixels, _width)) return;
  if (_here_quiet && black_and_white(pixels, _width)) return;
  RowInFlight row{pixels, _here.data() + 1, _below.data() + 1};
  for (int32_t x = 0; x < _width; ++x) row.pixel(x);
  row.end(_width);
  _here.swap(_below);
  _here_quiet = row.passed == 0;
}

void Dither::rows(unsigned char* first, size_t stride, int32_t count) {
  int32_t r = 0;
  // Two rows at once, the second a pixel behind the first: the pixel above it and those beside
  // that have passed it their error by then. The two chains of errors run side by side.
  for (; r + 2 <= count; r += 2) {
    unsigned char* upper = first + static_cast<size_t>(r) * stride;
    unsigned char* lower = upper + stride;
    if (_here_quiet && (paper(upper, _width) || black_and_white(upper, _width))) {
      row(lower);  // the upper row passes nothing on
      continue;
    }
    RowInFlight a{upper, _here.data() + 1, _between.data() + 1};
    RowInFlight b{lower, _between.data() + 1, _below.data() + 1};
    a.pixel(0);
    for (int32_t x = 1; x < _width; ++x) {
      a.pixel(x);
      b.pixel(x - 1);
    }
    a.end(_width);
    b.pixel(_width - 1);
    b.end(_width);
    _here.swap(_below);
    _here_quiet = b.passed == 0;
  }
  for (; r < count; ++r) row(first + static_cast<size_t>(r) * stride);
}
