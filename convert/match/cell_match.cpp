/*
 * Packs each glyph into two words, stored together and apart; the 96th slot, past the 95 glyphs,
 * gets zeros.
 */
#include "convert/match/cell_match.h"

void build_glyph_masks(const unsigned char* strip, size_t stride, GlyphMasks& masks) {
  for (int g = 0; g < kPaddedGlyphCount; ++g) {
    if (g < kGlyphCount) masks._glyph[g] = pack_cell(strip + g * kCellWidth, stride);
    masks._lo[g] = g < kGlyphCount ? masks._glyph[g]._lo : 0;
    masks._hi[g] = g < kGlyphCount ? masks._glyph[g]._hi : 0;
  }
}
