// kGrey shows darkness d (0 to 1) as d to a power above 1: mid-greys lighter. Glyph ink seen
// from a way off looks darker than its share of the cell, and the picture keeps its structure
// better so (found best by bench/art_quality.py, alike from 2 to 3).
#pragma once

#include <cstdint>

constexpr int kGreyPowerInHalves = 5;  // the power 2.5

// The tone t (0 to 255) raised so: 255 (t / 255) ^ 2.5 to the nearest integer, halves up,
// worked in integers from its square, t^5 / 255^3.
constexpr unsigned char grey_power(int t) {
  int64_t raised = 1, below = 1;
  for (int i = 0; i < kGreyPowerInHalves; ++i) raised *= t;
  for (int i = 2; i < kGreyPowerInHalves; ++i) below *= 255;
  int tone = 0;  // the most whose half below stays under the value
  while (tone < 255 && 4 * raised >= below * (2 * tone + 1) * (2 * tone + 1)) ++tone;
  return static_cast<unsigned char>(tone);
}
