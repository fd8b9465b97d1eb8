#include "convert/picture/dither.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr int kMidGrey = 128;

// Where each pixel's error goes, looked up by the pixel's value with what it was passed
// rather than worked out, so that one pixel waits on the one before for an addition and a
// load alone. A pixel's error is never more than 128 either way (what reaches it is at most
// 16/16 of that, and a pixel keeps less than mid-grey of its value), so its value with what
// it was passed lies between -128 and 383; the tables reach 255 beyond 0 and 255.
constexpr int kLowest = -255, kHighest = 510;
constexpr int kValues = kHighest - kLowest + 1;
struct Spread {
  // 3/16, 5/16 and 1/16 of the error, 16 bits apart, as one number: what the pixels below
  // left, below and below right get, moved on together.
  std::array<int64_t, kValues> below;
  std::array<int16_t, kValues> right;  // 7/16
};
constexpr Spread make_spread() {
  Spread spread{};
  for (int value = kLowest; value <= kHighest; ++value) {
    const int e = value < kMidGrey ? value : value - 255;
    const auto at = static_cast<size_t>(value - kLowest);
    spread.below[at] = int64_t{e * 3 / 16} + int64_t{e * 5 / 16} * 65536 + int64_t{e * 1 / 16} * 65536 * 65536;
    spread.right[at] = static_cast<int16_t>(e * 7 / 16);
  }
  return spread;
}
constexpr Spread kSpread = make_spread();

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
  int right = 0;     // 7/16 of the last error, to the right
  // What the pixels below left and below have gathered so far, 16 bits apart: each is far
  // less than 2^15 either way, so the one below left is the number's low 16 bits, signed.
  int64_t gathered = 0;
  int passed = 0;  // any error passed down at all

  inline void pixel(int32_t x) {
    const int value = 255 - pixels[x] + above[x] + right;
    // Shown black below mid-grey: no branch, which a photograph would make a coin toss.
    pixels[x] = static_cast<unsigned char>(static_cast<unsigned>(value - kMidGrey) >> 31);
    const auto at = static_cast<size_t>(value - kLowest);
    right = kSpread.right[at];
    const int64_t sums = gathered + kSpread.below[at];
    const int below_left = static_cast<int16_t>(sums);
    below[x - 1] = below_left;
    passed |= below_left;
    gathered = (sums - below_left) >> 16;
  }
  // After the last pixel: the pixel below it has all it will get.
  inline void end(int32_t width) {
    const int below_left = static_cast<int16_t>(gathered);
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
    const int32_t width = _width;
    a.pixel(0);
    for (int32_t x = 1; x < width; ++x) {
      a.pixel(x);
      b.pixel(x - 1);
    }
    a.end(width);
    b.pixel(width - 1);
    b.end(width);
    _here.swap(_below);
    _here_quiet = b.passed == 0;
  }
  for (; r < count; ++r) row(first + static_cast<size_t>(r) * stride);
}
