/*
 * Resizes the text grid by copying each overlapping row into a new vector, since a changed width
 * moves the start of later rows.
 */
#include "platform/cell_grid.h"

#include <algorithm>

void CellGrid::resize(int cols, int rows) {
  cols = std::max(cols, 0);
  rows = std::max(rows, 0);
  std::vector<ScreenCell> cells(static_cast<size_t>(cols) * rows);
  const int keep_cols = std::min(cols, _cols);
  const int keep_rows = std::min(rows, _rows);
  for (int row = 0; row < keep_rows; ++row)
    std::copy_n(&at(0, row), keep_cols, &cells[static_cast<size_t>(row) * cols]);
  _cells.swap(cells);
  _cols = cols;
  _rows = rows;
}
