/*
 * Draws a cell, the glyph chosen for it and their agreement as three panels side by side, centred
 * on the screen. The layout is worked out anew from the screen size at every call.
 */
#include <cstring>

#include "convert/img2asci.h"
#include "platform/console.h"
#include "screen/display.h"

namespace {

const char matrix1name[] = "Original";
const char matrix2name[] = "Replacement";
const char matrix3name[] = "Accuracy";
const char pixel_set = '#';
const char pixel_clear = ' ';
const char pixel_match = '+';
const char pixel_mismatch = '-';

// 8 pixels, each drawn two columns wide.
constexpr int kPanelWidth = 16;
constexpr int kDisplayRows = 17;
constexpr int kPixelAttr = 0x70;  // black on light grey

void heading(const char* name, int centre, int row) {
  const int n = static_cast<int>(std::strlen(name));
  // An odd length leans left: 11 letters start 6 columns before the centre, 8 letters 4.
  ScreenPutString(name, kAttrHeading, centre - (n + 1) / 2, row);
}

void pixel(char ch, int first_col, int x, int row) {
  ScreenPutChar(ch, kPixelAttr, first_col + 2 * x, row);
  ScreenPutChar(ch, kPixelAttr, first_col + 2 * x + 1, row);
}

}  // namespace

void dump_matrices(char (*cell)[16], char (*glyph)[16]) {
  const int top = (ScreenRows() - kDisplayRows) / 2;
  // Four equal gaps around three panels: 80 columns give (80 - 48) / 4 = 8, with panels at 8, 32
  // and 56.
  const int q = (ScreenCols() - 3 * kPanelWidth) / 4;
  const int first[3] = {q, 2 * q + kPanelWidth, 3 * q + 2 * kPanelWidth};

  heading(matrix1name, first[0] + kPanelWidth / 2, top + 1);
  heading(matrix2name, first[1] + kPanelWidth / 2, top + 1);
  heading(matrix3name, first[2] + kPanelWidth / 2, top + 1);
  for (int y = 0; y < 14; ++y) {
    const int row = top + 3 + y;
    for (int x = 0; x < 8; ++x) pixel(cell[x][y] ? pixel_set : pixel_clear, first[0], x, row);
    for (int x = 0; x < 8; ++x) pixel(glyph[x][y] ? pixel_set : pixel_clear, first[1], x, row);
    for (int x = 0; x < 8; ++x) {
      const bool a = cell[x][y] != 0, b = glyph[x][y] != 0;
      // Ink in both is a match and ink in one a mismatch; a pixel clear in both stays blank.
      pixel(a && b ? pixel_match : a || b ? pixel_mismatch : pixel_clear, first[2], x, row);
    }
  }
}
