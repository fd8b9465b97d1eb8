#include "convert/picture/dither.h"

#include <algorithm>

namespace {

constexpr int kMidGrey = 128;

}  // namespace

Dither::Dither(int32_t width)
    : _width(width), _here(static_cast<size_t>(width) + 2, 0), _below(static_cast<size_t>(width) + 2, 0) {}

void Dither::row(unsigned char* pixels) {
  // Paper that no error reaches stays paper, and is not written: a picture's rows that never
  // came stay the zero pages they are.
  if (_here_quiet && std::all_of(pixels, pixels + _width, [](unsigned char p) { return p == 0; })) return;
  bool below_quiet = true;
  for (int32_t x = 0; x < _width; ++x) {
    const int value = 255 - pixels[x] + _here[static_cast<size_t>(x) + 1];
    const int shown = value < kMidGrey ? 0 : 255;
    const int error = value - shown;
    pixels[x] = shown == 0 ? 1 : 0;
    _here[static_cast<size_t>(x) + 2] += error * 7 / 16;
    _below[static_cast<size_t>(x)] += error * 3 / 16;
    _below[static_cast<size_t>(x) + 1] += error * 5 / 16;
    _below[static_cast<size_t>(x) + 2] += error * 1 / 16;
    below_quiet = below_quiet && error * 3 / 16 == 0 && error * 5 / 16 == 0 && error / 16 == 0;
  }
  _here.swap(_below);
  std::fill(_below.begin(), _below.end(), 0);
  _here_quiet = below_quiet;
}
