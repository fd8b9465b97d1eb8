// What the user may choose about the picture before it is cut into cells.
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
  int32_t _columns = 0;  // the text's width in characters; 0 keeps the picture's own
};
