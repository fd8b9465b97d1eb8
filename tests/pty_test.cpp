// The terminal backend, through a pseudo-terminal rendered by a real terminal emulator.
#include <gtest/gtest.h>

#include <termios.h>

#include <string>

#include "tests/pty_session.h"
#include "tests/test_support.h"

namespace {

// ANSI colour indices of the PC colours the frame and the box use.
constexpr int kBlack = 0, kBlue = 4, kCyan = 6, kLightGrey = 7;
const std::vector<std::string> kUtf8 = {"LC_ALL=C.UTF-8"};

void expect_terminal_given_back(const PtySession& session, const std::string& label) {
  const struct termios modes = session.modes();
  EXPECT_TRUE(modes.c_lflag & ECHO) << label << ": echo is back";
  EXPECT_TRUE(modes.c_lflag & ICANON) << label << ": cooked mode is back";
  EXPECT_TRUE(session.cursor_visible()) << label;
  EXPECT_FALSE(session.alt_screen()) << label << ": the main screen is back";
}

TEST(Terminal, UsageBoxOnEveryTerminalSize) {
  // The box's frame corners, by hand: the longest text is the 45-character usage line.
  const struct {
    int cols, rows, left, top, right, bottom;
  } cases[] = {{80, 25, 16, 6, 65, 19}, {40, 25, 0, 6, 40, 19}, {132, 43, 42, 15, 91, 28}};
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    PtySession session(c.cols, c.rows, {quilltex_binary()}, kUtf8);
    ASSERT_TRUE(session.wait_for_text("Press return to quit", 10000)) << label << "\n" << session.screen_text();
    session.pump(100);
    EXPECT_TRUE(session.alt_screen()) << label;
    EXPECT_FALSE(session.cursor_visible()) << label;
    EXPECT_NE(session.row(0).find("Quilltex"), std::string::npos) << label;
    EXPECT_EQ(session.fg(0, 0), kBlack) << label;
    EXPECT_EQ(session.bg(0, 0), kLightGrey) << label;
    EXPECT_EQ(session.bg(0, 3), kBlue) << label << ": the work area";
    EXPECT_EQ(session.fg(0, 3), kLightGrey) << label;
    EXPECT_EQ(session.bg(0, c.rows - 2), kCyan) << label << ": status line 1";
    EXPECT_EQ(session.fg(0, c.rows - 1), kBlue) << label << ": status line 2";

    EXPECT_EQ(session.cell_char(c.left, c.top), 0x2552u) << label;  // ╒
    EXPECT_EQ(session.cell_char(c.left, c.bottom), 0x2558u) << label;  // ╘
    EXPECT_EQ(session.cell_char(c.left + 1, c.top), 0x2550u) << label;  // ═
    EXPECT_EQ(session.cell_char(c.left, c.top + 1), 0x2502u) << label;  // │
    if (c.right < c.cols) {
      EXPECT_EQ(session.cell_char(c.right, c.top), 0x2555u) << label;  // ╕
      EXPECT_EQ(session.cell_char(c.right, c.bottom), 0x255Bu) << label;  // ╛
    }
    EXPECT_EQ(session.fg(c.left, c.top), kBlue) << label;
    EXPECT_EQ(session.bg(c.left, c.top), kLightGrey) << label;
    EXPECT_EQ(session.text(c.left + 2, c.top + 6, 9), "Usage is:") << label;
    EXPECT_EQ(session.text(c.left + 2, c.top + 7, 11), "   Quilltex") << label;
    EXPECT_EQ(session.fg(c.left + 2, c.top + 2), kBlack) << label << ": the title band";

    session.send("x");
    ASSERT_TRUE(session.wait_exit(10000)) << label;
    EXPECT_EQ(session.exit_status, 245) << label;
    EXPECT_EQ(session.stdout_bytes(), "") << label << ": the display never goes to standard output";
    expect_terminal_given_back(session, label);
  }
}

TEST(Terminal, PlainAsciiWithoutUtf8) {
  PtySession session(80, 25, {quilltex_binary()}, {"LC_ALL=C", "LANG=C"});
  ASSERT_TRUE(session.wait_for_text("Press return to quit", 10000)) << session.screen_text();
  session.pump(100);
  EXPECT_EQ(session.cell_char(16, 6), static_cast<unsigned>('+'));
  EXPECT_EQ(session.cell_char(17, 6), static_cast<unsigned>('='));
  EXPECT_EQ(session.cell_char(16, 7), static_cast<unsigned>('|'));
  session.send("\r");
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_status, 245);
}

TEST(Terminal, AnEscapeSequenceIsOneKeystroke) {
  // An arrow key ends the box; if its bytes counted as three keys nothing would differ
  // here, but a key split in two would leave bytes behind for the shell.
  PtySession session(80, 25, {quilltex_binary()}, kUtf8);
  ASSERT_TRUE(session.wait_for_text("Press return to quit", 10000));
  session.send("\x1b[A");
  ASSERT_TRUE(session.wait_exit(10000));
  EXPECT_EQ(session.exit_status, 245);
  expect_terminal_given_back(session, "after an arrow key");
}

}  // namespace
