// The grid of pixels the text is made from: the picture at the width the settings ask,
// rounded up to whole character cells.
#pragma once

#include <cstdint>

#include "convert/picture/picture_settings.h"

// The next multiples of the character cell's width and height.
void round_to_cells(int32_t width, int32_t height, int32_t& cell_width, int32_t& cell_height);

// The scaled height for a picture of width x height made columns characters wide, each
// standing for an area of the picture cell_width:cell_height (as designed, the glyphs'
// own 8:14): rounded to the nearest pixel, halves up, and at least 1.
int64_t scaled_height(int32_t width, int32_t height, int32_t columns, int32_t cell_width = 8, int32_t cell_height = 14);

struct FinalGrid {
  int32_t _width = 0;    // the picture's pixels across on the grid
  int32_t _height = 0;   // and down
  long _columns = 0;     // the text's characters across, whole cells
  long _lines = 0;       // and its lines
  bool _scaled = false;  // false: the picture's own pixels, whose cells it holds in place
};

// The grid of a picture of width x height at columns characters (0: its own width, as
// also when 8 * columns is its width): false when it would be too tall to hold.
bool final_grid(int32_t width, int32_t height, int32_t columns, FinalGrid& grid);
// The same as the settings ask: their columns, else the picture's own width but at most
// most_columns; each cell standing for their area of the picture.
bool final_grid(int32_t width, int32_t height, const PictureSettings& settings, FinalGrid& grid);

// Whether the machine could hold the text of the grid at all: its characters, and each
// cell's choice beside them.
bool grid_fits_memory(const FinalGrid& grid);
