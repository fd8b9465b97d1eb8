// The built program run headless: statuses, messages, and what it leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string kUsageLine = "   Quilltex <GIF file name> <ascii file name>";

TEST(Cli, WrongArgumentCountShowsUsage) {
  TempDir dir;
  write_file(dir.file("a.gif"), std::string("GIF89a"));
  write_file(dir.file("b.txt"), std::string("keep"));
  const std::vector<std::vector<std::string>> cases = {
      {}, {dir.file("a.gif")}, {dir.file("a.gif"), dir.file("b.txt"), dir.file("c.txt")}};
  for (const auto& args : cases) {
    std::vector<std::string> argv = {quilltex_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult r = run_detached(argv);
    EXPECT_EQ(r.status, 245) << args.size() << " arguments";
    EXPECT_EQ(r.out, "") << "standard output stays empty";
    EXPECT_NE(r.err.find("Usage is:\n" + kUsageLine + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("b.txt")).size(), 4u) << "nothing is written";
  }
}

TEST(Cli, InputFailures) {
  TempDir dir;
  write_file(dir.file("short.gif"), std::string("GIF89a\x01\x00\x01\x00\x00\x00", 12));
  write_file(dir.file("noimage.gif"), std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3b", 14));
  const struct {
    const char* name;
    std::string gif;
    int status;
    const char* message;
  } cases[] = {
      {"missing file", dir.file("nothing.gif"), 244, "Couldn't access the GIF file specified.  Check that"},
      {"a directory", dir.path(), 243, "Couldn't read the GIF file specified.  Make sure"},
      {"12 bytes", dir.file("short.gif"), 243, "Couldn't read the GIF file specified.  Make sure"},
      {"no image separator", dir.file("noimage.gif"), 243, "format acceptable to Quilltex"},
  };
  for (const auto& c : cases) {
    const std::string text = dir.file("out.txt");
    const RunResult r = run_detached({quilltex_binary(), c.gif, text});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.signal, 0) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(" Please see the manual for more info"), std::string::npos) << c.name;
    EXPECT_FALSE(file_exists(text)) << c.name << ": no text file may be created";
  }
}

}  // namespace
