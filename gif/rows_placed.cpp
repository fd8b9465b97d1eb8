#include "gif/rows_placed.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/interlaced_rows.h"

void unweave(unsigned char* pic, size_t width, size_t height, size_t arrived) {
  std::vector<bool> placed_row(height);
  std::vector<unsigned char> held(width);
  const auto h = static_cast<int32_t>(height);
  // Row `to` takes what row `from` holds. A row of zeroes is never copied, nor cleared where
  // it is zeroes already.
  const auto take = [&](size_t to, const unsigned char* from_row, bool from_zero) {
    if (!from_zero)
      std::memcpy(pic + to * width, from_row, width);
    else if (to < arrived)
      std::memset(pic + to * width, 0, width);
  };
  // Each row that moves, moved once, along the cycles the order makes.
  for (size_t start = 0; start < height; ++start) {
    if (placed_row[start]) continue;
    // Row `start` of the picture arrived as row interlaced_arrival(start); that one's place is
    // taken by the one arrived as its own number, and so on round to `start`.
    const bool start_zero = start >= arrived;
    if (!start_zero) std::memcpy(held.data(), pic + start * width, width);
    size_t to = start;
    for (;;) {
      placed_row[to] = true;
      const auto from = static_cast<size_t>(interlaced_arrival(static_cast<int32_t>(to), h));
      if (from == start) break;
      take(to, pic + from * width, from >= arrived);
      to = from;
    }
    take(to, held.data(), start_zero);
  }
}

void spread_rows(unsigned char* pic, size_t width, size_t stride, size_t rows, bool interlaced, size_t arrived) {
  const auto height = static_cast<int32_t>(rows);
  // The last one first. Only the rows that hold pixels move; what a row leaves behind that its
  // new place does not cover goes back to zero, so that every row's padding, and every row
  // that holds none, is zeroes when it is done.
  for (size_t y = rows; y-- > 1;) {
    if (interlaced && static_cast<size_t>(interlaced_arrival(static_cast<int32_t>(y), height)) >= arrived) continue;
    std::memmove(pic + y * stride, pic + y * width, width);
    std::memset(pic + y * width, 0, std::min(width, y * (stride - width)));
  }
}
