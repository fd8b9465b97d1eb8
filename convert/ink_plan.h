// What an ink mode needs of a run, decided once from the settings, the palette and the final
// grid: the table the decoder writes pixels through, whether every pixel is counted first,
// grey's tones, the paper, how the cells are made. The driver asks for the plan and runs the
// stages; no stage asks the mode again. A mode is one row of kModeRows and its own code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/picture/cell_source.h"
#include "convert/picture/colour_rule.h"
#include "convert/picture/final_grid.h"
#include "convert/picture/picture_settings.h"
#include "convert/picture/pixel_counts.h"

class ImgColor;

// One mode, as a row of the table.
struct ModeRow {
  InkMode mode;
  const char* name;     // as the settings name it
  const char* suits;    // in a few words, for the help
  PixelValue value;     // what the decoder writes for each pixel
  bool palette_levels;  // the darkness stretched by the palette's own levels
  bool counted_first;   // every pixel counted before a cell is matched
  bool toned;           // tones from the counts: the levels
  bool common_paper;    // paper is the index most pixels hold (and the transparent one)
  bool shades;          // cells matched as shades, seen from a little way off
  bool diffused;        // the darkness dithered into ink, line after line
};

// clang-format off
//  mode              name      suits                                             value                  levels counted toned common shades diffused
inline constexpr ModeRow kModeRows[] = {
    {InkMode::kIndex,  "index",  "every colour index but 0 is ink (as designed)",   PixelValue::kIndex,      false, false, false, false, false, false},
    {InkMode::kCommon, "common", "a drawing on a flat background of any colour",    PixelValue::kIndex,      false, true,  false, true,  false, false},
    {InkMode::kDark,   "dark",   "dark lines on a light ground",                    PixelValue::kDarkIsInk,  false, false, false, false, false, false},
    {InkMode::kLight,  "light",  "light lines on a dark ground",                    PixelValue::kLightIsInk, false, false, false, false, false, false},
    {InkMode::kDither, "dither", "pictures that look best as dots",                 PixelValue::kDarkness,   true,  false, false, false, false, true},
    {InkMode::kGrey,   "grey",   "photographs, paintings, most drawings and pages", PixelValue::kDarkness,   false, true,  true,  false, true,  false},
};
// clang-format on

const ModeRow& mode_row(InkMode mode);

struct InkPlan {
  ModeRow row;                // the mode the cells are made in (shortcuts below may change it)
  ColourTable colours;        // what the decoder writes for each index (unless as_indices)
  bool as_indices;            // the decoder writes the indices themselves
  int transparent;            // the transparent index, or -1
  bool dark_paper;            // darkness reversed: light ink on dark paper
  bool black_and_white_dots;  // a dither made as dark's dots (below)
  // Shortcuts: a dither of a palette of black and white alone, not shrunk (which makes greys
  // of it), passes no error on, and is made as dark's dots are, in any order; grey tones
  // leave such a palette as it is, so nothing is counted for them.

  // What the decoder writes for each index of another palette (of a later frame), by the
  // same rules.
  ColourTable values_for(const ImgColor* palette, long entries, int transparent) const;
};

// The plan for the settings and the picture's palette of entries colours, on its grid.
// Frames composed of several palettes take no shortcut that one palette allows.
InkPlan make_ink_plan(const PictureSettings& settings, const ImgColor* palette, long entries, int transparent,
                      const FinalGrid& grid, int32_t width, bool one_palette = true);

// Once counted (where the plan counts first): the paper, and the tones.
Paper paper_of(const InkPlan& plan, const PixelCounts& counts);
std::array<unsigned char, 256> tones_of(const InkPlan& plan, const PixelCounts& counts);

// How the cells are made of the picture's values, with the paper known.
CellRule cell_rule(const ModeRow& row, Paper paper = {});
inline CellRule cell_rule(const InkPlan& plan, Paper paper = {}) { return cell_rule(plan.row, paper); }
