/*
 * Packs the glyphs of the strip into masks, glyph g starting g cell widths from the left.
 */
#include "convert/cell_match.h"

void build_glyph_masks(const unsigned char* strip, size_t stride, GlyphMasks& masks) {
  for (int g = 0; g < kGlyphCount; ++g) masks._glyph[g] = pack_cell(strip + g * kCellWidth, stride);
}
