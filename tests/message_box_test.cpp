/*
 * Draws error_box on a memory screen and reads the cells back from console_grid. Each test sets up
 * the screen with use_memory_screen and then screen_init before drawing, since the box is placed
 * by the screen's size. The checks cover the frame, the title and prompt bands, the text lines,
 * the key the box waits for and what happens when the box is as large as the screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/display.h"
#include "testing/memory_backend.h"

namespace {

// Longest line of the example: 53 + 4 makes the box 57 wide, and (80 - 57) / 2, rounded up, puts
// its left edge at column 12.
const std::string k53(53, 'm');

TEST(MessageBox, DocumentedExampleOn80x25) {
  auto screen = use_memory_screen(80, 25);
  screen_init();
  error_box("Title", "Press return to quit", k53.c_str(), "line two", "", "four");
  const CellGrid& g = console_grid();
  // Frame columns 12 to 69, rows 6 to 19; bands columns 14 to 68 of rows 8 and 17.
  EXPECT_EQ(g.at(12, 6)._ch, 0xD5);
  EXPECT_EQ(g.at(69, 6)._ch, 0xB8);
  EXPECT_EQ(g.at(12, 19)._ch, 0xD4);
  EXPECT_EQ(g.at(69, 19)._ch, 0xBE);
  for (int col = 13; col < 69; ++col) {
    EXPECT_EQ(g.at(col, 6)._ch, 0xCD) << col;
    EXPECT_EQ(g.at(col, 19)._ch, 0xCD) << col;
  }
  for (int row = 7; row < 19; ++row) {
    EXPECT_EQ(g.at(12, row)._ch, 0xB3) << row;
    EXPECT_EQ(g.at(69, row)._ch, 0xB3) << row;
    EXPECT_EQ(g.at(12, row)._attr, 0x71) << row;
  }
  EXPECT_EQ(g.at(13, 8)._attr, 0x71) << "bands start two columns right of the edge";
  for (int col = 14; col <= 68; ++col) {
    EXPECT_EQ(g.at(col, 8)._attr, 0x70) << col;
    EXPECT_EQ(g.at(col, 17)._attr, 0x70) << col;
  }
  EXPECT_EQ(g.at(11, 8)._attr, 0x17) << "nothing left of the box";
  EXPECT_EQ(row_text(8).substr(39, 5), "Title");
  EXPECT_EQ(row_text(17).substr(30, 20), "Press return to quit");
  EXPECT_EQ(row_text(12).substr(14, 53), k53);
  EXPECT_EQ(row_text(13).substr(14, 8), "line two");
  // The empty third line still takes row 14, so the fourth lands on row 15.
  EXPECT_EQ(row_text(15).substr(14, 4), "four");
  EXPECT_EQ(g.at(14, 12)._attr, 0x71);
  EXPECT_EQ(screen->keys_taken, 1) << "the box waits for one key and takes it";
  ASSERT_EQ(screen->messages.size(), 1u);
  EXPECT_EQ(screen->messages[0][1], "line two");
}

TEST(MessageBox, GeometryOnEveryScreen) {
  // Frame corners worked out by hand: w = longest + 4 (at most the width), h = 13 (at
  // most the height), centred; a right edge at the width or a bottom edge at the height
  // is off the screen.
  struct Case {
    int cols, rows, longest;
    int left, top, right, bottom;
  };
  // With 45 characters on 40 columns, 49 is cut to 40, so the left edge is 0 and the right edge, 0
  // + 40, falls off the screen. On 12 rows the height of 13 is cut to 12 and the bottom edge is
  // lost the same way.
  const Case cases[] = {
      {80, 25, 53, 12, 6, 69, 19},   {40, 25, 20, 8, 6, 32, 19}, {40, 25, 45, 0, 6, 40, 19},
      {132, 43, 53, 38, 15, 95, 28}, {80, 25, 76, 0, 6, 80, 19}, {80, 12, 10, 33, 0, 47, 12},
  };
  for (const Case& c : cases) {
    use_memory_screen(c.cols, c.rows);
    screen_init();
    const std::string text(static_cast<size_t>(c.longest), 'z');
    error_box("T", "P", text.c_str(), nullptr, nullptr, nullptr);
    const Case& b = c;
    const std::string label =
        std::to_string(c.cols) + "x" + std::to_string(c.rows) + " longest " + std::to_string(c.longest);
    const CellGrid& g = console_grid();
    EXPECT_EQ(g.at(b.left, b.top)._ch, 0xD5) << label;
    // An edge off the screen has no cell to read, so it is left out.
    if (b.right < c.cols) {
      EXPECT_EQ(g.at(b.right, b.top)._ch, 0xB8) << label;
    }
    if (b.bottom < c.rows) {
      EXPECT_EQ(g.at(b.left, b.bottom)._ch, 0xD4) << label;
    }
    if (b.right < c.cols && b.bottom < c.rows) {
      EXPECT_EQ(g.at(b.right, b.bottom)._ch, 0xBE) << label;
    }
    if (b.top + 6 < c.rows) {
      EXPECT_EQ(g.at(b.left + 2, b.top + 6)._ch, 'z') << label;
    }
  }
}

TEST(MessageBox, LinesAreDrawnLiterallyAndMissingOnesAreEmpty) {
  use_memory_screen(80, 25);
  screen_init();
  // The percent signs must come out as they are, not be taken as a format. A null title or line
  // counts as empty.
  error_box(nullptr, "P", "50% of %s", nullptr, "", nullptr);
  // Longest text 9: w = 13, left = 34, top = 6.
  EXPECT_EQ(row_text(12).substr(36, 9), "50% of %s");
  // These 12 columns are the whole inside of the box, between the edges at 34 and 47.
  EXPECT_EQ(row_text(13).substr(35, 12), std::string(12, ' '));
}

// Searching backwards from position 0 can match only at the very start.
TEST(MessageBox, BannerBeginsWithTheProgramName) { EXPECT_EQ(std::string(kBanner).rfind("Quilltex", 0), 0u); }

}  // namespace
