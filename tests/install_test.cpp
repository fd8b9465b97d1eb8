// What `cmake --install` puts in place works on its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/test_support.h"

namespace {

TEST(Install, ProgramGlyphDataAndManualWorkFromTheirPlaces) {
  TempDir prefix, work;
  const std::string command = std::string("'") + QUILLTEX_CMAKE + "' --install '" + QUILLTEX_BUILD_DIR +
                              "' --prefix '" + prefix.path() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(file_exists(prefix.file("share/man/man1/Quilltex.1")));
  EXPECT_TRUE(file_exists(prefix.file("share/quilltex/Quilltex.dat")));
  // From a folder without a glyph data file and with QuilltexDir unset: the installed copy.
  const RunResult r = run_detached({prefix.file("bin/Quilltex"), source_dir() + "/examples/banner.gif", work.file("b.txt")},
                                   {"QuilltexDir"}, 120, work.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(work.file("b.txt")));
}

}  // namespace
