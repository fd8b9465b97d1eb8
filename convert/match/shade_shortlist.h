// The few glyphs that can be a cell of shades' choice, found without scoring every glyph.
// Each glyph's seen ink is outlined by the coarse cosine patterns that hold most of the
// glyphs' ink, and the part an outline leaves out can move a glyph's score by no more than a
// bound worked out from the lengths of what the glyph and the cell hold outside the
// patterns. Any glyph whose best case is worse than another's worst case is left off; the
// glyphs left on are scored exactly, so the choice is the one scoring every glyph makes.
#pragma once

#include <cstdint>

#include "convert/match/cell_match.h"

constexpr int kOutlineTerms = 8;  // a pattern's values for a pair of pixels fill one vector

struct ShadeShortlist {
  bool _usable = false;  // whether the bounds hold: false before building, or for no usable patterns
  // The patterns, scaled to whole numbers: for each pair of pixels, each pattern's two values.
  alignas(32) int16_t _patterns[kCellPixels / 2][2 * kOutlineTerms];
  // The same for each four pixels, two pairs' interleaved: term t of the first pair in
  // 32-bit lane 2t, of the second in lane 2t + 1 (for AVX-512's sums of products).
  alignas(64) int16_t _patterns_of_four[kCellPixels / 4][4 * kOutlineTerms];
  double _inverse_gram[kOutlineTerms][kOutlineTerms];  // the patterns' dot products, inverted
  // By glyph, padded (a pad is never listed): the outline's coordinates, the part of the score
  // that does not depend on the cell (in units of the cell's dot product with the seen ink),
  // the length of the seen ink left out (rounded up), and bounds on the floats' rounding.
  alignas(32) float _coordinates[kOutlineTerms][kPaddedGlyphCount];
  alignas(32) float _offset[kPaddedGlyphCount];
  alignas(32) float _left_out[kPaddedGlyphCount];
  alignas(32) float _rounding[kPaddedGlyphCount];  // times the cell's length
  alignas(32) float _fixed[kPaddedGlyphCount];

  // The same outlines mostly in whole numbers, for AVX-512's sums of products. The term of
  // the widest reach (the flat one) stays a float; for each of the others a glyph's
  // coordinate u is U = round(u 2^a), within 2^14, and the cell's v is V = round(v 2^-(b + s)),
  // b = a - K, with s the least that brings every V within 2^13. So U . V is their part of
  // u . v in units of 2^(s-K), summed exactly, and everything else is in units of 2^-K.
  bool _whole_usable = false;
  alignas(64) int16_t _whole_coordinates[kOutlineTerms / 2][kPaddedGlyphCount][2];  // by pairs of terms
  alignas(64) float _float_coordinate[kPaddedGlyphCount];
  alignas(64) float _whole_offset[kPaddedGlyphCount];  // less the offset
  alignas(64) float _whole_left_out[kPaddedGlyphCount];
  alignas(32) int32_t _term_order[kOutlineTerms];  // the whole terms, then the float one
  alignas(32) int32_t _term_shift[kOutlineTerms];  // b, in that order (the float term's 0)
  float _rounding_of_whole = 0;                    // the whole terms' rounding, in units of 2^(s-K)
  float _rounding_of_floats = 0;                   // in units of 2^-K
  float _unit = 0;                                 // 2^-K
};

// The shortlist for glyphs whose seen ink is seen[g] (kCellPixels values, each row of the
// array 128 long) and whose scores are 255 * kCellPixels * weight[g] - 2 * compress * (the
// seen ink's dot product with the cell): the least score is the choice.
void build_shade_shortlist(const int16_t (*seen)[128], const int64_t* weight, int64_t compress, ShadeShortlist& list);

// Where a glyph can stand for a cell: its seen ink's dot product with the cell less its
// offset is at least _worst and at most _best. The greatest of these is the least score.
struct GlyphRanges {
  alignas(32) float _worst[kPaddedGlyphCount];
  alignas(32) float _best[kPaddedGlyphCount];
};

// With AVX2 and FMA, for a cell as shortlist_avx2_fma takes it.
void glyph_ranges_avx2_fma(const uint16_t* wide, const ShadeShortlist& list, GlyphRanges& ranges);

// With AVX2 and FMA: the glyphs that may have the least score for a cell, one bit each by index,
// every glyph of the least score among them. wide is the cell's darkness as 128 16-bit
// numbers (past kCellPixels, zeroes), 32-byte aligned.
void shortlist_avx2_fma(const uint16_t* wide, const ShadeShortlist& list, uint32_t listed[3]);
// The same for two cells at once, in about the time of one and a half.
void shortlists_avx2_fma(const uint16_t* first, const uint16_t* second, const ShadeShortlist& list,
                         uint32_t listed[2][3]);
// The same with AVX-512 (with its sums of products, VNNI), 16 glyphs at a time, where
// _whole_usable: the glyphs' standings mostly in whole numbers, in a third fewer steps, and
// ranges about as narrow (a little narrower for a smooth cell, whose V needs fewer bits).
void glyph_ranges_avx512(const uint16_t* wide, const ShadeShortlist& list, GlyphRanges& ranges);
void shortlist_avx512(const uint16_t* wide, const ShadeShortlist& list, uint32_t listed[3]);
void shortlists_avx512(const uint16_t* first, const uint16_t* second, const ShadeShortlist& list,
                       uint32_t listed[2][3]);
