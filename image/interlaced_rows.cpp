/*
 * Maps an interlaced image's arrival order to picture rows and back, by arithmetic on the length
 * of each pass.
 */
#include "image/interlaced_rows.h"

int32_t interlaced_row(int32_t k, int32_t height) {
  // Pass 1: rows 0, 8, 16, ...; pass 2: 4, 12, ...; pass 3: 2, 6, ...; pass 4: 1, 3, ...
  const int32_t pass1 = (height + 7) / 8;
  // With height 10 the passes hold 2, 1, 2 and 5 rows: k = 4 becomes 1 in pass 3, row 6.
  if (k < pass1) return 8 * k;
  k -= pass1;
  const int32_t pass2 = (height + 3) / 8;
  if (k < pass2) return 4 + 8 * k;
  k -= pass2;
  const int32_t pass3 = (height + 1) / 4;
  if (k < pass3) return 2 + 4 * k;
  k -= pass3;
  return k < height / 2 ? 1 + 2 * k : height;
}

int32_t interlaced_arrival(int32_t y, int32_t height) {
  const int32_t pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
  if (y % 8 == 0) return y / 8;
  if (y % 8 == 4) return pass1 + y / 8;
  if (y % 4 == 2) return pass1 + pass2 + y / 4;
  return pass1 + pass2 + pass3 + y / 2;
}
