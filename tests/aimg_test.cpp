/*
 * Checks how a character grid is saved as a text file, and that a failed save returns -1. The grid
 * is filled directly through its buffer, saved to a temporary path and read back byte for byte.
 */
#include "convert/aimg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/test_support.h"

namespace {

std::string as_text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(TextImage, FileFormat) {
  const struct {
    const char* name;
    long columns, lines;
    const char* grid;
    std::string file;
  } cases[] = {
      {"3 columns, 2 lines", 3, 2, "ab cd ", "ab \r\ncd \r\n"},
      {"a line of spaces is written whole", 4, 1, "    ", "    \r\n"},
      {"no lines", 5, 0, "", ""},
      {"no columns", 0, 3, "", "\r\n\r\n\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.file("t.txt"), std::string(100, 'x'));  // longer: must be replaced, not extended
    ASCII_Img text(c.columns, c.lines);
    // The grid holds columns x lines characters with no line breaks, so "ab cd " is two lines of
    // three; save adds the CR LF after each.
    std::memcpy(text._text, c.grid, std::strlen(c.grid));
    EXPECT_EQ(text.save(dir.file("t.txt").c_str()), 0) << c.name;
    EXPECT_EQ(as_text(read_file(dir.file("t.txt"))), c.file) << c.name;
  }
}

TEST(TextImage, FailuresAreReported) {
  TempDir dir;
  ASCII_Img text(80, 500);
  std::memset(text._text, 'q', 80 * 500);
  EXPECT_EQ(text.save((dir.path() + "/no/such/folder/t.txt").c_str()), -1);
  EXPECT_EQ(text.save(dir.path().c_str()), -1) << "a folder";
  // /dev/full can be opened but fails on writing, so this reaches errors that come after a
  // successful open.
  EXPECT_EQ(text.save("/dev/full"), -1) << "a full device must not read as success";
}

}  // namespace
