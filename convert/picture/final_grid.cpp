/*
 * Works out the pixel size of the picture the text is made from, and how many whole character
 * cells cover it. The columns are settled first, then the height that keeps the proportions, and
 * last both sizes are rounded up to cells.
 */
#include "convert/picture/final_grid.h"

#include <climits>

#include "convert/picture/cell_bits.h"
#include "platform/machine_memory.h"

namespace {

int32_t round_up(int32_t size, int32_t step) { return size % step == 0 ? size : size + step - size % step; }

}  // namespace

void round_to_cells(int32_t width, int32_t height, int32_t& cell_width, int32_t& cell_height) {
  cell_width = round_up(width, kCellWidth);
  cell_height = round_up(height, kCellHeight);
}

int64_t scaled_height(int32_t width, int32_t height, int32_t columns, int32_t cell_width, int32_t cell_height) {
  // Each column stands for width / columns of the picture across, and each line of 14 rows
  // for cell_height / cell_width times that down.
  const int64_t across = int64_t{width} * cell_height, down = 2 * int64_t{height} * columns * cell_width * kCellHeight;
  // Both terms carry a factor 2 so that adding across rounds halves up: 16 x 3 at one 8:14 column
  // is 1.5 rows, (672 + 224) / 448 = 2.
  const int64_t h = (down + across) / (2 * across);
  return h < 1 ? 1 : h;
}

bool final_grid(int32_t width, int32_t height, int32_t columns, FinalGrid& grid) {
  PictureSettings settings;
  settings._columns = columns;
  return final_grid(width, height, settings, grid);
}

bool final_grid(int32_t width, int32_t height, const PictureSettings& settings, FinalGrid& grid) {
  grid = FinalGrid();
  const int32_t own = (width + kCellWidth - 1) / kCellWidth;
  int32_t columns = settings._columns;
  // The limit applies only where no columns were asked for: 1000 pixels are 125 cells, cut to 100
  // if that is the most.
  if (columns == 0 && settings._most_columns > 0 && own > settings._most_columns) columns = settings._most_columns;
  const bool as_designed = settings.cells_as_designed();
  if (columns == 0 && !as_designed) columns = own;  // the picture's own width, in cells of another shape
  // Cells of another shape change the height, so even a picture already at the right width is
  // scaled.
  grid._scaled = columns > 0 && width > 0 && height > 0 && (width != kCellWidth * columns || !as_designed);
  grid._width = grid._scaled ? kCellWidth * columns : width;
  if (grid._scaled) {
    const int64_t h = scaled_height(width, height, columns, settings._cell_width, settings._cell_height);
    // The margin of one cell keeps round_up below from overflowing 32 bits.
    if (h > INT32_MAX - kCellHeight) return false;  // no picture can be that tall
    grid._height = static_cast<int32_t>(h);
  } else {
    grid._height = height;
  }
  int32_t cell_width, cell_height;
  round_to_cells(grid._width, grid._height, cell_width, cell_height);
  grid._columns = cell_width / kCellWidth;
  grid._lines = cell_height / kCellHeight;
  return true;
}

bool grid_fits_memory(const FinalGrid& grid) {
  constexpr unsigned __int128 kBytesPerCell = 2;
  return static_cast<unsigned __int128>(grid._columns) * static_cast<unsigned __int128>(grid._lines) * kBytesPerCell <=
         machine_memory();
}
