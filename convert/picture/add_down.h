// A picture row's values, each share times, onto an out row's sums: the one loop of a
// shrink that touches every picture pixel, written for the compiler to make wide.
#pragma once

#include <cstdint>

// The values are the darkness itself, or 1 for ink (any value but a and b). Ink adds the
// share under a mask rather than times 0 or 1: a 32-bit multiply is several instructions
// wide without AVX2.
[[gnu::always_inline]] inline void add_row_down(const unsigned char* row, int32_t held, uint32_t share, uint32_t* down,
                                                bool shades, unsigned char a, unsigned char b) {
  if (shades) {
    for (int32_t i = 0; i < held; ++i) down[i] += row[i] * share;
  } else {
    for (int32_t i = 0; i < held; ++i) down[i] += share & (0u - static_cast<uint32_t>(row[i] != a && row[i] != b));
  }
}
