#include "convert/match/cell_match.h"

#include "convert/match/cell_match_vector.h"
#include "platform/cpu_features.h"

void build_glyph_masks(const unsigned char* strip, size_t stride, GlyphMasks& masks) {
  for (int g = 0; g < kPaddedGlyphCount; ++g) {
    if (g < kGlyphCount) masks._glyph[g] = pack_cell(strip + g * kCellWidth, stride);
    masks._lo[g] = g < kGlyphCount ? masks._glyph[g]._lo : 0;
    masks._hi[g] = g < kGlyphCount ? masks._glyph[g]._hi : 0;
  }
}

#if defined(__x86_64__)

CellChoice choose_char_fast(const CellBits& cell, const GlyphMasks& masks) {
  if (has_avx512_popcount()) return choose_char_avx512(cell, masks);
  return has_avx2() ? choose_char_avx2(cell, masks) : choose_char(cell, masks);
}
#else
CellChoice choose_char_fast(const CellBits& cell, const GlyphMasks& masks) { return choose_char(cell, masks); }
#endif
