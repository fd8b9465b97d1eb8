// The choice of a character for a cell of shades: the glyph that looks most like the cell
// from a little way off.
#pragma once

#include <cstdint>

#include "convert/match/cell_match.h"
#include "convert/match/shade_shortlist.h"

constexpr int kShadeCellBytes = 128;  // a cell's 112 darknesses, row after row, then zeroes

struct ShadeMasks {
  alignas(32) unsigned char _ink[kGlyphCount][kShadeCellBytes];  // 255 where the glyph has ink
  int32_t _ink_pixels[kGlyphCount];
  // Each glyph's ink as the eye sees it: blurred, in 1/1024ths, and its own weight.
  alignas(32) int16_t _seen[kGlyphCount][kShadeCellBytes];
  int64_t _seen_weight[kGlyphCount];
  int32_t _darkest;  // the most ink a glyph has, in pixels
  ShadeShortlist _shortlist;  // for the vector path
};

// The blur the glyphs are seen through, in pixels (a Gaussian's sigma): found best by
// bench/art_quality.py.
constexpr double kShadeBlur = 1.75;

void build_shade_masks(const GlyphMasks& masks, ShadeMasks& shades);

// The choice for a cell of darkness (0 white to 255 black), the lowest code among equals,
// a space for a cell of paper. A cell of only black and white is matched pixel by pixel,
// as choose_char matches it: the least sum of squared differences. Any other cell is
// matched as seen from a little way off: the least squared difference between the cell and
// the glyph, both blurred, the cell's surroundings taken to look as they should, and black
// taken as the darkest a glyph can show.
int choose_shade(const unsigned char* cell, const ShadeMasks& shades);
// The same, with the processor's vector instructions where it has them.
int choose_shade_fast(const unsigned char* cell, const ShadeMasks& shades);

// Whether the cell is only black (255) and white (0), and then its ink.
bool black_and_white(const unsigned char* cell, CellBits& bits);
