// The choices for cells of shades already seen: an enlarged picture repeats its cells, and a
// scan's flat black and white ones.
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

  // A cell of black and white alone, as its ink.
  int choose(const CellBits& cell, const ShadeMasks& masks) {
    if (cell.blank()) return kFirstChar;
    if (_ink_slots.empty()) _ink_slots.resize(_slots.size());  // only for a picture that has such lines
    const uint64_t hash = (cell._lo * 0x9E3779B97F4A7C15ULL) ^ (cell._hi * 0xC2B2AE3D27D4EB4FULL);
    InkSlot& slot = _ink_slots[hash >> (64 - _bits)];
    if (slot._code == 0 || !(slot._cell == cell)) slot = {cell, choose_shade_bits(cell, masks)};
    return slot._code;
  }

 private:
  struct Slot {
    unsigned char _cell[kCellPixels];
    int _code = 0;  // 0: not used yet
  };
  struct InkSlot {
    CellBits _cell;
    int _code = 0;  // 0: not used yet
  };
  int _bits = 0;
  std::vector<Slot> _slots;
  std::vector<InkSlot> _ink_slots;
};
