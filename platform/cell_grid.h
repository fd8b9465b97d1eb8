// The in-memory text screen: a grid of code page 437 characters with PC attributes.
#pragma once

#include <cstddef>
#include <vector>

struct ScreenCell {
  unsigned char _ch = ' ';
  unsigned char _attr = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

class CellGrid {
 public:
  int _cols = 0;
  int _rows = 0;
  std::vector<ScreenCell> _cells;  // row after row

  bool contains(int col, int row) const { return col >= 0 && row >= 0 && col < _cols && row < _rows; }
  ScreenCell& at(int col, int row) { return _cells[static_cast<size_t>(row) * _cols + col]; }
  const ScreenCell& at(int col, int row) const { return _cells[static_cast<size_t>(row) * _cols + col]; }

  // Keeps what overlaps at the top left; new cells are blanks in light grey on black.
  void resize(int cols, int rows);
};
