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

int64_t scaled_height(int32_t width, int32_t height, int32_t columns) {
  const int64_t w = width, target = int64_t{kCellWidth} * columns;
  const int64_t h = (2 * int64_t{height} * target + w) / (2 * w);
  return h < 1 ? 1 : h;
}

bool final_grid(int32_t width, int32_t height, int32_t columns, FinalGrid& grid) {
  grid = FinalGrid();
  grid._scaled = columns > 0 && width > 0 && height > 0 && width != kCellWidth * columns;
  grid._width = grid._scaled ? kCellWidth * columns : width;
  if (grid._scaled) {
    const int64_t h = scaled_height(width, height, columns);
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
