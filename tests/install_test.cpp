// What `cmake --install` and the Debian package put in place works on its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/test_support.h"

namespace {

// Installs the build tree under a temporary prefix, so the machine's own folders stay untouched,
// then converts a sample picture with the installed program. The exit status and the text file
// show that the installed pieces work together.
TEST(Install, ProgramGlyphDataAndManualWorkFromTheirPlaces) {
  TempDir prefix, work;
  const std::string command = std::string("'") + QUILLTEX_CMAKE + "' --install '" + QUILLTEX_BUILD_DIR +
                              "' --prefix '" + prefix.path() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(file_exists(prefix.file("share/man/man1/Quilltex.1.gz")));
  EXPECT_TRUE(file_exists(prefix.file("share/quilltex/Quilltex.dat")));
  EXPECT_TRUE(file_exists(prefix.file("share/doc/quilltex/copyright")));
  // From a folder without a glyph data file and with QuilltexDir unset: the installed copy.
  const RunResult r =
      run_detached({prefix.file("bin/Quilltex"), source_dir() + "/examples/banner.gif", work.file("b.txt")},
                   {"QuilltexDir"}, 120, work.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(work.file("b.txt")));
}

// Runs a shell command, giving its standard output, or fails the test.
std::string shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  // pclose waits for the command and returns its wait status, 0 only after an exit with 0. ASSERT
  // would not compile in a function that returns a value, so the caller carries on after a
  // failure.
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
  return out;
}

TEST(Install, DebianPackageHoldsTheProgramAndRunsUnpacked) {
  TempDir packages, root, work;
  shell(std::string("'") + QUILLTEX_CPACK + "' -G DEB --config '" + QUILLTEX_BUILD_DIR + "/CPackConfig.cmake' -B '" +
        packages.path() + "' 2>&1");
  const std::string deb = shell("ls '" + packages.path() + "'/*.deb");
  // Stops here without a package, since the steps below need its path. The slash ties the match to
  // the start of the file name.
  ASSERT_NE(deb.find("/quilltex_1.1.0_"), std::string::npos) << deb;
  // ls ends each path with a newline, which would otherwise land inside the quotes of the commands
  // below.
  const std::string debfile = deb.substr(0, deb.find('\n'));
  EXPECT_EQ(debfile.substr(debfile.size() - 4), ".deb");

  const std::string fields = shell("dpkg-deb -f '" + debfile + "' Package Version Maintainer Depends Description");
  EXPECT_NE(fields.find("Package: quilltex\n"), std::string::npos) << fields;
  EXPECT_NE(fields.find("Version: 1.1.0\n"), std::string::npos) << fields;
  EXPECT_NE(fields.find("Maintainer: "), std::string::npos) << fields;
  // Found by dpkg-shlibdeps: the C and C++ libraries, which a dynamic program takes its
  // fixes from (a sanitizer build adds its runtimes). A static program needs none.
  const size_t depends = fields.find("Depends: ");
  if (QUILLTEX_LINKED_STATICALLY) {
    EXPECT_EQ(depends, std::string::npos) << fields;
  } else {
    // The substr below throws if it starts at npos, so a missing field must end the test first.
    ASSERT_NE(depends, std::string::npos) << fields;
    // Only the Depends line is searched, so a library named in another field can't satisfy the
    // checks.
    const std::string line = fields.substr(depends, fields.find('\n', depends) - depends);
    EXPECT_NE(line.find("libc6 (>="), std::string::npos) << fields;
    EXPECT_NE(line.find("libstdc++6 (>="), std::string::npos) << fields;
  }
  EXPECT_NE(fields.find("Description: "), std::string::npos) << fields;

  // dpkg-deb -x only unpacks the files: nothing is registered with dpkg and no package script
  // runs, so no root rights are needed.
  shell("dpkg-deb -x '" + debfile + "' '" + root.path() + "'");
  EXPECT_TRUE(file_exists(root.file("usr/share/man/man1/Quilltex.1.gz")));
  EXPECT_TRUE(file_exists(root.file("usr/share/doc/quilltex/changelog.gz")));
  EXPECT_TRUE(file_exists(root.file("usr/share/doc/quilltex/copyright")));
  EXPECT_TRUE(file_exists(root.file("usr/share/quilltex/Quilltex.dat")));
  EXPECT_FALSE(file_exists(root.file("usr/share/lintian/overrides/quilltex")))
      << "nothing of Debian's check overridden";
  const RunResult r =
      run_detached({root.file("usr/bin/Quilltex"), source_dir() + "/examples/banner.gif", work.file("b.txt")},
                   {"QuilltexDir"}, 120, work.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // The build tree's program converts the same picture, as the reference for the packaged one.
  const RunResult built = run_detached({quilltex_binary(), source_dir() + "/examples/banner.gif", work.file("c.txt")});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(read_file(work.file("b.txt")), read_file(work.file("c.txt")));
}

// Debian's own check of a package finds no error in it.
TEST(Install, TheDebianPackageIsLintianClean) {
  if (std::system("command -v lintian > /dev/null") != 0)
    GTEST_SKIP() << "lintian is not installed here (tools/install-test-deps.sh installs it)";
  TempDir packages;
  shell(std::string("'") + QUILLTEX_CPACK + "' -G DEB --config '" + QUILLTEX_BUILD_DIR + "/CPackConfig.cmake' -B '" +
        packages.path() + "' 2>&1");
  const std::string deb = shell("ls '" + packages.path() + "'/*.deb");
  const std::string report =
      shell("lintian --no-tag-display-limit '" + deb.substr(0, deb.find('\n')) + "' 2>/dev/null");
  // For "E: a\nW: b\n", at takes 0, 5 and 10; 10 is the size, so the loop ends. This check fails
  // on lines starting "E: " and lets warnings pass.
  for (size_t at = 0; at < report.size(); at = report.find('\n', at) + 1) {
    EXPECT_NE(report.compare(at, 3, "E: "), 0) << report;
    // Without a newline after the last line, npos + 1 wraps to 0 and the loop would begin again
    // without end.
    if (report.find('\n', at) == std::string::npos) break;
  }
}

}  // namespace
