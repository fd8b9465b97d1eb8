// Whether values are paper and black alone: a row, a band or a cell of darkness (0 white to
// 255 black) that holds no grey is made and matched as ink and paper.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether any of the count values is a grey, neither paper (0) nor black (255): asked 64 at
// a time, and no further than the first grey, so that a photograph's rows are told from
// their first pixels.
inline bool has_grey(const unsigned char* values, size_t count) {
  size_t i = 0;
  for (unsigned grey = 0; i + 64 <= count; i += 64) {
    for (int k = 0; k < 64; ++k) grey |= static_cast<unsigned char>(values[i + k] + 1) > 1;
    if (grey) return true;
  }
  unsigned grey = 0;
  for (; i < count; ++i) grey |= static_cast<unsigned char>(values[i] + 1) > 1;
  return grey != 0;
}

// Whether all count values are paper (0), eight at a time.
inline bool all_paper(const unsigned char* values, size_t count) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    __builtin_memcpy(&word, values + i, 8);
    any |= word;
  }
  for (; i < count; ++i) any |= values[i];
  return any == 0;
}
