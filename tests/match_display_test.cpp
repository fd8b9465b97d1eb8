// The match display: three panels of 8 x 14 pixels, two columns a pixel, showing the cell,
// the glyph chosen so far and where they agree.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "convert/aimg.h"
#include "convert/cimg.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
#include "image/img.h"
#include "platform/console.h"
#include "screen/display.h"
#include "testing/memory_backend.h"
#include "tests/plain_convert.h"
#include "tests/test_support.h"

namespace {

constexpr int kPixelAttr = 0x70, kHeadingAttr = 0x13;

struct Layout {
  int cols, rows;
  int heading_row;  // the panels' pixels start two rows below
  int first[3];     // the first column of each panel
};

// Where the panels sit: centred in quarters of the free width, and in the free height.
const Layout kLayouts[] = {
    {80, 25, 5, {8, 32, 56}},  {80, 50, 17, {8, 32, 56}}, {132, 43, 14, {21, 58, 95}},
    {40, 25, 5, {-2, 12, 26}}, {80, 19, 2, {8, 32, 56}},
};

// The cell has ink in its left half, the glyph in its top half.
bool cell_ink(int x, int) { return x < 4; }
bool glyph_ink(int, int y) { return y < 7; }

std::string text_at(int col, int row, size_t n) {  // '\0' off the grid
  const CellGrid& grid = console_grid();
  std::string text;
  for (size_t i = 0; i < n; ++i) text += grid.contains(col + int(i), row) ? char(grid.at(col + int(i), row)._ch) : '\0';
  return text;
}

TEST(MatchDisplay, PanelsCellByCellOnEveryScreen) {
  char cell[8][16] = {}, glyph[8][16] = {};
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 14; ++y) {
      cell[x][y] = cell_ink(x, y);
      glyph[x][y] = glyph_ink(x, y);
    }
  for (const Layout& l : kLayouts) {
    const std::string size = std::to_string(l.cols) + " x " + std::to_string(l.rows);
    use_memory_screen(l.cols, l.rows);
    screen_clear(0x17);
    dump_matrices(cell, glyph);
    // The screen as it should be: the work area, the headings, then the panels from left
    // to right, a later one over an earlier one where a narrow screen makes them overlap.
    CellGrid expected;
    expected.resize(l.cols, l.rows);
    for (ScreenCell& c : expected._cells) c = {' ', 0x17};
    auto put = [&](int col, int row, char ch, int attr) {
      if (expected.contains(col, row))
        expected.at(col, row) = {static_cast<unsigned char>(ch), static_cast<unsigned char>(attr)};
    };
    const char* names[3] = {"Original", "Replacement", "Accuracy"};
    for (int panel = 0; panel < 3; ++panel) {
      const int n = static_cast<int>(std::strlen(names[panel]));
      for (int i = 0; i < n; ++i)
        put(l.first[panel] + 8 - (n + 1) / 2 + i, l.heading_row, names[panel][i], kHeadingAttr);
    }
    for (int y = 0; y < 14; ++y)
      for (int panel = 0; panel < 3; ++panel)
        for (int x = 0; x < 8; ++x) {
          const bool a = cell_ink(x, y), b = glyph_ink(x, y);
          const char ch = panel == 0   ? (a ? '#' : ' ')
                          : panel == 1 ? (b ? '#' : ' ')
                          : a && b     ? '+'
                          : a || b     ? '-'
                                       : ' ';
          put(l.first[panel] + 2 * x, l.heading_row + 2 + y, ch, kPixelAttr);
          put(l.first[panel] + 2 * x + 1, l.heading_row + 2 + y, ch, kPixelAttr);
        }
    const CellGrid& grid = console_grid();
    for (int row = 0; row < l.rows; ++row)
      for (int col = 0; col < l.cols; ++col) {
        const ScreenCell& got = grid.at(col, row);
        const ScreenCell& want = expected.at(col, row);
        EXPECT_TRUE(got == want) << size << ": column " << col << ", row " << row << ": '" << got._ch << "' in "
                                 << int(got._attr) << " instead of '" << want._ch << "' in " << int(want._attr);
      }
  }
}

// A cell that is exactly a glyph: the panels show the last improvement before the match,
// never the match itself, and the screen ends as the plain rule's drawing leaves it.
TEST(MatchDisplay, AnExactMatchLeavesThePanelsAsTheyWere) {
  const std::string home = source_dir() + "/data";
  homedir = home.c_str();
  Img strip;
  ASSERT_EQ(strip.load((home + "/Quilltex.dat").c_str()), 0);
  for (const int code : {'#', 'A', 'W', '~'}) {
    Img picture;
    picture.resize(8, 14, 256);
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 8; ++x) picture._pixels[y * 8 + x] = strip._pixels[y * strip._width + (code - 32) * 8 + x];

    use_memory_screen(80, 25);
    screen_init();
    std::unique_ptr<ASCII_Img> plain(plain_img2ascii(picture, "in.gif", "out.txt", strip));
    const CellGrid expected = console_grid();
    ASSERT_EQ(plain->_text[0], code);

    use_memory_screen(80, 25)->frame_due = false;
    screen_init();
    std::unique_ptr<ASCII_Img> text(Img2Ascii(&picture, "in.gif", "out.txt"));
    EXPECT_EQ(text->_text[0], code);
    EXPECT_TRUE(console_grid()._cells == expected._cells) << char(code);
    auto panel = [](int first) {
      std::string pixels;
      for (int row = 7; row < 21; ++row) pixels += text_at(first, row, 16);
      return pixels;
    };
    EXPECT_NE(panel(32), panel(8)) << char(code) << ": the Replacement panel shows a glyph that is not the cell";
  }
}

}  // namespace
