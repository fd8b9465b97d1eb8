// Texts from the user (file names, the glyph path) are shown as the user wrote them, as far
// as code page 437 can show them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "convert/aimg.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
#include "image/img.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "screen/display.h"
#include "testing/memory_backend.h"
#include "tests/test_support.h"

namespace {

struct NameCase {
  const char* name;
  std::string typed;  // UTF-8, as on the command line
  std::string shown;  // code page 437, in a UTF-8 locale
};

const NameCase kNames[] = {
    {"plain ASCII", "plain.gif", "plain.gif"},
    {"Latin accents", "caf\xC3\xA9-\xC3\xB1\xC3\xBC\xC3\x9F\xC2\xA3.gif", "caf\x82-\xA4\x81\xE1\x9C.gif"},
    {"CJK: one '?' a character", "\xE6\x97\xA5\xE6\x9C\xAC.gif", "??.gif"},
    {"a byte that is not UTF-8", "bad\xFF.gif", "bad?.gif"},
    {"a sequence cut short", "cut\xE6\x97.gif", "cut??.gif"},
    {"an overlong form", "over\xC0\xAF.gif", "over??.gif"},
    {"an overlong form of three bytes", "over\xE0\x80\xAF.gif", "over???.gif"},
    {"an overlong form of four bytes", "over\xF0\x8F\xBF\xBF.gif", "over????.gif"},
    {"a surrogate", "half\xED\xA0\x80.gif", "half???.gif"},
    {"beyond the last code point", "far\xF4\x90\x80\x80.gif", "far????.gif"},
    {"the last code point of two bytes", "\xDF\xBF.gif", "?.gif"},
    {"DEL keeps its glyph", "del\x7F.gif", "del\x7F.gif"},
    {"a control byte keeps its glyph", "ctl\x01.gif", "ctl\x01.gif"},
    {"a symbol code page 437 has", "\xE2\x98\xBA.gif", "\x01.gif"},
};

// The flag says whether the locale is UTF-8. Without it the bytes must come back unchanged, even
// those that are malformed.
TEST(DisplayNames, TheRuleForEveryKindOfName) {
  for (const NameCase& c : kNames) {
    EXPECT_EQ(user_text_for_display(c.typed.c_str(), true), c.shown) << c.name;
    EXPECT_EQ(user_text_for_display(c.typed.c_str(), false), c.typed) << c.name << ": other locales draw the bytes";
  }
}

// The status line of a conversion on the in-memory screen.
std::string status_line_for(const std::string& gif_name) {
  const std::string home = source_dir() + "/data";
  homedir = home.c_str();
  use_memory_screen(80, 25)->frame_due = false;
  screen_init();
  Img picture;
  // One cell of 8 by 14 pixels, the least that still makes a full conversion with its status line.
  picture.resize(8, 14, 256);
  // The converted text is owned here and dropped; what is wanted is the status line that the
  // conversion leaves on the screen.
  std::unique_ptr<ASCII_Img> text(Img2Ascii(&picture, gif_name.c_str(), "out.txt"));
  // The first status line is the last row but one, so 23 of 25.
  return row_text(23);
}

TEST(DisplayNames, OnTheStatusLineInEachLocale) {
  const char* saved = std::getenv("LC_ALL");
  // Copied, because setenv may invalidate the text that getenv returned.
  const std::string restore = saved ? saved : "";
  for (const char* locale : {"C.UTF-8", "C"}) {
    setenv("LC_ALL", locale, 1);
    for (const NameCase& c : kNames) {
      const std::string expected = std::string(locale) == "C" ? c.typed : c.shown;
      const std::string line = status_line_for(c.typed);
      // Searched for rather than compared whole, since the line is centred and padded with blanks.
      EXPECT_NE(line.find("Converting \"" + expected + "\" to \"out.txt\""), std::string::npos)
          << c.name << " in " << locale << ": " << line;
    }
  }
  // Tells a variable that was unset from one that was empty; restore is "" in both cases. Later
  // tests then find the environment as it was.
  if (saved)
    setenv("LC_ALL", restore.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

// However large the terminal says it is, the grid is at most 1024 by 1024.
TEST(DisplayNames, TheGridIsAtMost1024Square) {
  // The sizes lie on both sides of the limit, and each axis is cut by itself: 1025 x 3 becomes
  // 1024 x 3.
  const struct {
    int cols, rows, grid_cols, grid_rows;
  } cases[] = {{1023, 1024, 1023, 1024}, {1024, 1025, 1024, 1024}, {1025, 3, 1024, 3}, {65535, 65535, 1024, 1024}};
  for (const auto& c : cases) {
    use_memory_screen(c.cols, c.rows);
    EXPECT_EQ(ScreenCols(), c.grid_cols) << c.cols << " x " << c.rows;
    EXPECT_EQ(ScreenRows(), c.grid_rows) << c.cols << " x " << c.rows;
  }
}

// The path goes to code page 437 and back to UTF-8: its two accented letters survive the trip,
// while the three-byte character has no glyph and comes out as a single '?'.
TEST(DisplayNames, TheGlyphPathInABoxAndOnStandardError) {
  const RunResult r = run_detached({quilltex_binary(), source_dir() + "/examples/banner.gif", "/tmp/never.txt"},
                                   {"LC_ALL=C.UTF-8", "QuilltexDir=/no/\xC3\x9Cn\xC3\xAF\xE6\x97\xA5"});
  EXPECT_EQ(r.status, 254);
  EXPECT_NE(r.err.find(" The file:\n/no/\xC3\x9Cn\xC3\xAF?/Quilltex.dat\n"), std::string::npos) << r.err;
}

}  // namespace
