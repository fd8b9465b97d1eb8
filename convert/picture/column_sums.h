// A picture row's values, each share times, onto an out row's sums, column by column: the
// one loop of a shrink that touches every picture pixel, written for the compiler to make
// wide.
#pragma once

#include <cstdint>

// The values are the darkness itself, or 1 for ink (any value but the two of paper). Ink
// adds the share under a mask rather than times 0 or 1: a 32-bit multiply is several
// instructions wide without AVX2.
[[gnu::always_inline]] inline void add_row_to_column_sums(const unsigned char* row, int32_t held, uint32_t share,
                                                          uint32_t* sums, bool shades, unsigned char paper,
                                                          unsigned char other_paper) {
  if (shades) {
    for (int32_t i = 0; i < held; ++i) sums[i] += row[i] * share;
  } else {
    for (int32_t i = 0; i < held; ++i)
      sums[i] += share & (0u - static_cast<uint32_t>(row[i] != paper && row[i] != other_paper));
  }
}
