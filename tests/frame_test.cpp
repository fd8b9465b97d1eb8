/*
 * Draws the program's frame (two title lines, the work area and two status lines) on an in-memory
 * screen and reads the characters and attributes back from its grid. Each test starts with
 * use_memory_screen, which sets the size, and then calls the drawing functions. The titles and
 * status texts are kept between calls, so a full redraw through screen_init shows what was set
 * before it.
 */
#include <gtest/gtest.h>

#include <string>

#include "screen/display.h"
#include "testing/memory_backend.h"

namespace {

struct ScreenSize {
  int cols, rows;
};
const ScreenSize kSizes[] = {{80, 25}, {40, 25}, {132, 43}};

// Where text of the given length starts, by hand from the centring rule, per width.
struct CentreCase {
  int cols, length, start;
};
// The start is cols / 2 - length / 2, plus one for an odd length, and 0 once the text fills the
// width. For 80 columns and length 45 that is 40 - 22 + 1 = 19.
const CentreCase kCentring[] = {
    {80, 20, 30}, {80, 45, 19}, {80, 48, 16}, {80, 79, 2}, {80, 80, 0},   {80, 100, 0},  {80, 16, 32},
    {80, 15, 34}, {40, 16, 12}, {40, 15, 14}, {40, 40, 0}, {132, 16, 58}, {132, 45, 45}, {132, 1, 67},
};

TEST(Frame, CentringRule) {
  for (const CentreCase& c : kCentring) {
    use_memory_screen(c.cols, 25);
    // Leaves no 'x' from earlier drawing, so the count below measures this text alone.
    screen_clear(0x17);
    const std::string text(static_cast<size_t>(c.length), 'x');
    center_text(text.c_str(), 0x30, 3);
    const std::string row = row_text(3);
    // An odd length can run off the right edge: 79 characters start at column 2, so 78 of them
    // show.
    const int shown = std::min(c.length, c.cols - c.start);
    EXPECT_EQ(row.find('x'), static_cast<size_t>(c.start)) << c.cols << " columns, length " << c.length;
    EXPECT_EQ(static_cast<int>(std::count(row.begin(), row.end(), 'x')), shown)
        << c.cols << " columns, length " << c.length;
  }
}

// The texts are set first and screen_init then draws the whole frame, so this checks the stored
// texts as well as the colours. Rows are counted from both ends, the status lines being the last
// two whatever the height.
TEST(Frame, RowsAndAttributesOfAFullRedraw) {
  for (const ScreenSize s : kSizes) {
    use_memory_screen(s.cols, s.rows);
    set_title1f("%s", "Title");
    set_title2f("%s", "Sub");
    set_status1f("%s", "Reading GIF file");
    set_status2f("%s", "two");
    screen_init();
    const std::string where = std::to_string(s.cols) + "x" + std::to_string(s.rows);
    for (int col = 0; col < s.cols; ++col) {
      EXPECT_EQ(console_grid().at(col, 0)._attr, 0x70) << where << " title 1, column " << col;
      // Text and fill of this line differ in colour, so either is accepted here; which column has
      // which is checked below.
      const int title2 = console_grid().at(col, 1)._attr;
      EXPECT_TRUE(title2 == 0x71 || title2 == 0x70) << where << " title 2, column " << col;
      for (int row = 2; row < s.rows - 2; ++row)
        ASSERT_EQ(console_grid().at(col, row)._attr, 0x17) << where << " work area " << col << "," << row;
      EXPECT_EQ(console_grid().at(col, s.rows - 2)._attr, 0x30) << where << " status 1, column " << col;
    }
    const int middle = s.cols / 2;
    // Odd lengths start one column right of the middle minus half the length.
    EXPECT_EQ(row_text(0).substr(static_cast<size_t>(middle - 1), 5), "Title") << where;
    // "Sub" has length 3 and starts at middle - 1 + 1, so the column at middle is text and the one
    // before it is still fill.
    EXPECT_EQ(row_text(1).substr(static_cast<size_t>(middle), 3), "Sub") << where;
    EXPECT_EQ(console_grid().at(middle, 1)._attr, 0x70) << where << ": the text is black on grey";
    EXPECT_EQ(console_grid().at(middle - 1, 1)._attr, 0x71) << where << ": the fill is blue on grey";
    EXPECT_EQ(row_text(s.rows - 2).substr(static_cast<size_t>(middle - 8), 16), "Reading GIF file") << where;
    EXPECT_EQ(console_grid().at(middle, s.rows - 1)._attr, 0xB1) << where << ": status 2 text";
    EXPECT_EQ(console_grid().at(0, s.rows - 1)._attr, 0x31) << where << ": status 2 fill";
  }
}

TEST(Frame, LongTextsAreCutWhenStored) {
  use_memory_screen(80, 25);
  std::string text;
  // A running alphabet shows a shifted or lost character, which a repeated letter would hide.
  for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 26);
  set_title1f("%s", text.c_str());
  // Stored as 79 characters, drawn from column 2; the last one would fall on column 80.
  EXPECT_EQ(row_text(0), "  " + text.substr(0, 78));
  set_title1f("%s", text.substr(0, 80).c_str());
  EXPECT_EQ(row_text(0), text.substr(0, 80)) << "exactly the width stays whole";
}

// The text has already been through one format; a second pass would read its % signs as
// conversions and fetch arguments that do not exist.
TEST(Frame, StatusTextIsDrawnLiterally) {
  use_memory_screen(80, 25);
  set_status1f("%s", "100% %d %s");
  EXPECT_NE(row_text(23).find("100% %d %s"), std::string::npos);
}

// The bar has cols - 4 cells from column 2, and the dark part is rounded down: 76 * 99 / 100 gives
// 75, and 1 percent gives 0. Above 100 percent it runs to the right edge, 78 cells at most; below
// 0 it stays light. The largest int checks that the multiplication does not overflow.
TEST(Frame, ProgressBar) {
  struct Case {
    int cols, percent, dark, light;
  };
  const Case cases[] = {
      {80, 0, 0, 76},   {80, 50, 38, 38},  {80, 100, 76, 0}, {80, 1, 0, 76},   {80, 99, 75, 1},
      {40, 50, 18, 18}, {132, 33, 42, 86}, {80, 110, 78, 0}, {80, -20, 0, 76}, {80, 2147483647, 78, 0},
  };
  for (const Case& c : cases) {
    use_memory_screen(c.cols, 25);
    set_status2f("%s", "gone");
    set_progress(c.percent);
    const std::string row = row_text(24);
    const std::string label = std::to_string(c.cols) + " columns, " + std::to_string(c.percent) + "%";
    EXPECT_EQ(static_cast<int>(std::count(row.begin(), row.end(), '\xB2')), c.dark) << label;
    EXPECT_EQ(static_cast<int>(std::count(row.begin(), row.end(), '\xB0')), c.light) << label;
    EXPECT_EQ(console_grid().at(0, 24)._attr, 0x31) << label;
    EXPECT_EQ(console_grid().at(2, 24)._attr, c.dark + c.light > 0 ? 0x35 : 0x31) << label;
    // True when the bar keeps to its own cells; past 100 percent it covers the two columns on the
    // right that are checked here.
    if (c.dark + c.light == c.cols - 4) {
      EXPECT_EQ(row.substr(static_cast<size_t>(c.cols - 2)), "  ") << label;
      EXPECT_EQ(console_grid().at(c.cols - 1, 24)._attr, 0x31) << label;
    }
  }
  // The bar empties status line 2, and the next status redraw takes the bar away.
  set_status1f("%s", "next");
  EXPECT_EQ(row_text(24), std::string(80, ' '));
}

TEST(Frame, CloseLeavesABlankGreyOnBlackScreen) {
  use_memory_screen(40, 25);
  // Puts something on the screen first, so that the blank rows below are the work of screen_close.
  set_title1f("%s", "x");
  screen_init();
  screen_close();
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(row_text(row), std::string(40, ' ')) << row;
    for (int attr : row_attrs(row)) ASSERT_EQ(attr, 0x07) << row;
  }
}

TEST(Frame, DrawingOutsideTheGridDrawsNothing) {
  use_memory_screen(10, 5);
  screen_clear(0x17);
  screen_printf(8, 1, 0x30, "%s", "abcdef");
  // A start left of the grid is not clipped to "bc"; the whole text is dropped. On the right,
  // "abcdef" from column 8 of 10 keeps its first two letters.
  screen_printf(-1, 2, 0x30, "%s", "abc");
  screen_printf(0, 7, 0x30, "%s", "abc");
  EXPECT_EQ(row_text(1), "        ab");
  EXPECT_EQ(row_text(2), std::string(10, ' ')) << "a start left of the screen draws nothing";
}

}  // namespace
