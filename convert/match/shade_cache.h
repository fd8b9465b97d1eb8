// The choices for cells of shades already seen: an enlarged picture repeats its cells.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "convert/match/shade_match.h"

class ShadeCache {
 public:
  // Room for up to 4096 choices, fewer for a picture of fewer cells; none for 0.
  explicit ShadeCache(long cells) {
    if (cells <= 0) return;
    int bits = 4;
    while (bits < 12 && (1L << bits) < cells) ++bits;
    _bits = bits;
    _slots.resize(size_t{1} << bits);
  }

  int choose(const unsigned char* cell, const ShadeMasks& masks) {
    uint64_t hash = 0;
    for (int i = 0; i < kCellPixels; i += 8) {
      uint64_t word;
      std::memcpy(&word, cell + i, 8);
      hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
    }
    Slot& slot = _slots[hash >> (64 - _bits)];
    if (slot._code == 0 || std::memcmp(slot._cell, cell, kCellPixels) != 0) {
      std::memcpy(slot._cell, cell, kCellPixels);
      slot._code = choose_shade_fast(cell, masks);
    }
    return slot._code;
  }

 private:
  struct Slot {
    unsigned char _cell[kCellPixels];
    int _code = 0;  // 0: not used yet
  };
  int _bits = 0;
  std::vector<Slot> _slots;
};
