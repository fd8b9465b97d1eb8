// The choice of a character for one cell.
#pragma once

#include <vector>

#include "convert/picture/cell_bits.h"

constexpr int kFirstChar = 32;
constexpr int kLastChar = 127;  // one past the tilde
constexpr int kGlyphCount = kLastChar - kFirstChar;

constexpr int kPaddedGlyphCount = 96;  // whole groups of four for the vector matcher

struct GlyphMasks {
  CellBits _glyph[kGlyphCount];
  // The same words apart, padded: the vector matcher reads four glyphs at a time.
  alignas(32) uint64_t _lo[kPaddedGlyphCount];
  alignas(32) uint64_t _hi[kPaddedGlyphCount];
};

// The masks of the glyphs kFirstChar to kLastChar - 1 from a strip of at least
// kGlyphCount * 8 columns and 14 rows, stride bytes a row.
void build_glyph_masks(const unsigned char* strip, size_t stride, GlyphMasks& masks);

struct CellChoice {
  int _code;         // the character for the cell
  int _shown_glyph;  // the glyph index the match display shows last for it, or -1
};

// The glyph that agrees in the most pixels, the lowest code among equals; an exact match
// ends the search; a cell without ink, or one no glyph agrees with in any pixel, is a space.
// Also the cell's last improvement that is not an exact match: the one the display shows.
inline CellChoice choose_char(const CellBits& cell, const GlyphMasks& masks) {
  if (cell.blank()) return {kFirstChar, -1};
  int best = -1;
  int best_disagreements = kCellPixels;  // agreement 0: not yet an improvement
  for (int g = 0; g < kGlyphCount; ++g) {
    const int d = disagreements(cell, masks._glyph[g]);
    if (d >= best_disagreements) continue;
    if (d == 0) return {kFirstChar + g, best};
    best_disagreements = d;
    best = g;
  }
  return {best < 0 ? kFirstChar : kFirstChar + best, best};
}

// choose_char, with the processor's vector instructions where it has them (AVX2): the
// same choice, found faster.
CellChoice choose_char_fast(const CellBits& cell, const GlyphMasks& masks);

// Pictures repeat their cells (areas of solid ink, the strokes of a drawing): the choice
// for a cell seen before is looked up instead of searched for again.
class ChoiceCache {
 public:
  // Room for up to 4096 choices, fewer for a picture of fewer cells (a small picture is
  // done before a large table would even be cleared).
  explicit ChoiceCache(long cells = 1L << kMaxSlotBits) : _slot_bits(kMinSlotBits) {
    while (_slot_bits < kMaxSlotBits && (1L << _slot_bits) < cells) ++_slot_bits;
    _slots.resize(size_t{1} << _slot_bits);
  }

  CellChoice choose(const CellBits& cell, const GlyphMasks& masks) {
    return choose(cell, [&masks](const CellBits& c) { return choose_char_fast(c, masks); });
  }
  // The same, a cell not seen yet chosen by make (grey's rule for its cells of black and
  // white alone): a matcher's cells are all made by one rule.
  template <class Make>
  CellChoice choose(const CellBits& cell, Make&& make) {
    if (cell.blank()) return {kFirstChar, -1};
    const uint64_t hash = (cell._lo * 0x9E3779B97F4A7C15ULL) ^ (cell._hi * 0xC2B2AE3D27D4EB4FULL);
    Slot& slot = _slots[hash >> (64 - _slot_bits)];
    if (!(slot._used && slot._cell == cell)) slot = {cell, make(cell), true};
    return slot._choice;
  }

 private:
  static constexpr int kMinSlotBits = 4;
  static constexpr int kMaxSlotBits = 12;
  int _slot_bits;
  struct Slot {
    CellBits _cell;
    CellChoice _choice;
    bool _used = false;
  };
  std::vector<Slot> _slots;
};
