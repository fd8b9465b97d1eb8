// The committed glyph data file is what the tool makes from the console font it names.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/test_support.h"

namespace {

TEST(GlyphFile, RebuiltFromTheConsoleFontIsIdentical) {
  const std::string font = "/usr/share/consolefonts/Lat15-TerminusBoldVGA14.psf.gz";
  ASSERT_TRUE(file_exists(font)) << font << " is missing: install console-setup-linux";
  TempDir dir;
  const std::string made = dir.file("Quilltex.dat");
  const std::string command =
      "gzip -dc '" + font + "' | '" + std::string(QUILLTEX_BUILD_DIR) + "/tools/make_glyph_file' - '" + made + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(read_file(made), read_file(source_dir() + "/data/Quilltex.dat"));
}

}  // namespace
