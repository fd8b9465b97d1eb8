// What each palette index of the picture becomes before the picture is scaled: one table
// for every pixel, which the decoder applies as it writes them.
#pragma once

#include <array>
#include <cstddef>

#include "convert/picture/picture_settings.h"

class ImgColor;

using ColourTable = std::array<unsigned char, 256>;

// The luminance of a colour: (299 R + 587 G + 114 B) / 1000.
int luminance(const ImgColor& colour);

// Whether the mode's values are darkness (0 white to 255 black), not ink and background.
inline bool shades_of_grey(InkMode mode) { return mode == InkMode::kDither || mode == InkMode::kGrey; }

// The table of the mode for a palette of entries colours (indices beyond it are black):
//   kIndex:         the index itself, ink wherever it is not 0;
//   kCommon:        the index itself: its paper is known once the pixels are counted;
//   kDark, kLight:  1 for ink, 0 for background;
//   kDither, kGrey: the darkness, 255 - luminance.
// Except in kIndex the transparent index (-1: none) is background: 0.
ColourTable colour_table(InkMode mode, const ImgColor* palette, long entries, int transparent);
