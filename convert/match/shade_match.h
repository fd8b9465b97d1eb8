// The choice of a character for a cell of shades: the glyph that looks most like the cell
// from a little way off.
#pragma once

#include <cstdint>

#include "convert/match/cell_match.h"
#include "convert/match/shade_shortlist.h"

constexpr int kShadeCellBytes = 128;  // a cell's 112 darknesses, row after row, then zeroes

struct ShadeMasks {
  int32_t _ink_pixels[kGlyphCount];
  // Each glyph's ink as the eye sees it, blurred, with its whole darkness weighed in (below),
  // in 1/1024ths; and its own weight, the glyph's ink against it.
  alignas(32) int16_t _seen[kGlyphCount][kShadeCellBytes];
  int64_t _seen_weight[kGlyphCount];
  int32_t _darkest;           // the most ink a glyph has, in pixels
  int64_t _compress;          // black's share of ink: the cell's darkness times this, over 255 * 112
  ShadeShortlist _shortlist;  // for the vector path

  // For the vector path of cells of black and white alone: the seen ink is its blur, by pixel
  // for every glyph (a pad 0), plus the glyph's whole darkness at every pixel; a score, over
  // 255, is 112 weight - 2 compress (the seen ink under the cell's ink). The blur is summed
  // four pixels at once: by each run of four pixels (a nibble of the cell's bits) and which
  // of them are summed.
  alignas(32) uint16_t _blur_of_four[kCellPixels / 4][16][kPaddedGlyphCount];
  alignas(32) int32_t _blur_total[kPaddedGlyphCount];
  alignas(32) int32_t _whole[kPaddedGlyphCount];
  alignas(32) int32_t _weight_score[kPaddedGlyphCount];  // 112 weight (a pad's: no glyph's)
};

// Found best by bench/art_quality.py on the pictures it tunes on:
// The blur the glyphs are seen through, in pixels (a Gaussian's sigma).
constexpr double kShadeBlur = 1.75;
// Black is shown as this many tenths of the inkiest glyph's share of ink, and every darkness
// in proportion: a little past it, so that the darkest tones take the inkiest glyphs.
constexpr int kBlackInTenths = 11;
// How much a glyph's whole darkness counts beside its shape: the squared difference between
// the glyph's ink and the cell's, over 112, this many times. Without it a flat grey takes
// the few glyphs whose ink lies evenest, and a ramp of greys comes out in broad bands.
constexpr int kToneWeight = 2;

void build_shade_masks(const GlyphMasks& masks, ShadeMasks& shades);

// The choice for a cell of darkness (0 white to 255 black), the lowest code among equals,
// a space for a cell of paper. The cell is matched as seen from a little way off: the least
// squared difference between the cell and the glyph, both blurred, the cell's surroundings
// taken to look as they should, and black as a little past the darkest a glyph can show;
// plus the squared difference of their whole darkness, kToneWeight times. Cells of black
// and white alone too: a line one pixel wide, which no glyph's stroke covers, still shows.
int choose_shade(const unsigned char* cell, const ShadeMasks& shades);
// The same, with the processor's vector instructions where it has them.
int choose_shade_fast(const unsigned char* cell, const ShadeMasks& shades);
// The same for two cells at once: side by side, the vector path makes two choices in about
// the time of one and a half.
void choose_two_shades_fast(const unsigned char* first, const unsigned char* second, const ShadeMasks& shades,
                            int codes[2]);
// The same for a cell of black and white alone, as its ink: what choose_shade makes of 255
// for ink and 0 for the rest.
int choose_shade_bits(const CellBits& cell, const ShadeMasks& shades);
