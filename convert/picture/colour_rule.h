// What each palette index of the picture becomes before the picture is scaled: one table
// for every pixel, which the decoder applies as it writes them.
#pragma once

#include <array>
#include <cstddef>

class ImgColor;

using ColourTable = std::array<unsigned char, 256>;

// The luminance of a colour: (299 R + 587 G + 114 B) / 1000.
int luminance(const ImgColor& colour);

// What a pixel's value is.
enum class PixelValue {
  kIndex,       // the index itself (ink is what the mode's paper is not)
  kDarkIsInk,   // 1 for a colour darker than mid-grey, 0 else
  kLightIsInk,  // 1 for a colour at least as light as mid-grey, 0 else
  kDarkness,    // 255 - luminance: 0 white to 255 black
};

// The table for a palette of entries colours (indices beyond it are black). Where the values
// are not the indices, the transparent index (-1: none) is paper: 0. On dark paper, darkness
// is reversed: light is ink, dark is paper.
ColourTable colour_table(PixelValue value, const ImgColor* palette, long entries, int transparent,
                         bool dark_paper = false);

// Whether the table's values for the palette's entries (the transparent one aside) are all
// black (255) or white (0), as darkness.
bool palette_of_black_and_white(const ColourTable& darkness, long entries, int transparent);
