// What the user may choose about the picture and its text before it is cut into cells.
#pragma once

#include <cstdint>

// Which pixels are ink.
enum class InkMode {
  kIndex,   // every colour index but 0 (the designed rule)
  kCommon,  // every index but the one most pixels hold
  kDark,    // colours darker than mid-grey
  kLight,   // colours at least as light as mid-grey
  kDither,  // dark, with the error diffused so that shading survives
  kGrey,    // each cell's shades matched by the glyphs' ink
};

struct PictureSettings {
  InkMode _ink = InkMode::kIndex;
  int32_t _columns = 0;       // the text's width in characters; 0 keeps the picture's own
  int32_t _most_columns = 0;  // with no width chosen, at most this many (a terminal's); 0: any
  int32_t _frame = 0;         // of an animation, the frame composed as a viewer shows it; 0:
                              // the first image as it stands, as designed
  bool _dark_paper = false;   // light ink on dark paper: darkness reversed before matching
  // The area of the picture a cell stands for, width to height: the glyphs' own 8 x 14 as
  // designed.
  int32_t _cell_width = 8, _cell_height = 14;
  bool _lf = false;  // lines end in LF alone rather than CR LF

  bool cells_as_designed() const { return _cell_width * 14 == _cell_height * 8; }
};
