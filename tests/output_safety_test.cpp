// Whatever the text file's name, a run loses nothing the user had: the picture, the glyph
// data file and an earlier text file survive every failed save, and a save is whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// A set, so the order in which the folder is read doesn't matter; links and hidden files count
// too, so a leftover of either kind shows up.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Runs the program on the copied picture in a shell, so that limits and pipes can be set.
RunResult run_in_shell(const std::string& folder, const std::string& script, const std::string& output) {
  // bash hands the arguments after the script to it as $0, $1 and $2: the program, the picture and
  // the output, so paths need no quoting in the script text. With pipefail a pipeline ending in
  // true still returns the program's failure.
  return run_detached(as_unprivileged({"/bin/bash", "-c", "set -o pipefail; " + script, folder + "/Quilltex",
                                       folder + "/rings.gif", output}),
                      {"QuilltexDir=" + folder});
}

// Each case gets a fresh folder, runs once, then compares the folder's names and the inputs' bytes
// with what was taken before the run.
TEST(OutputSafety, NothingTheUserHadIsLost) {
  const std::string run = "\"$0\" \"$1\" \"$2\"";
  const struct {
    const char* name;
    std::string output;  // in the folder, unless absolute
    std::string script;
    int status;
    // False for the last case although it writes old.txt: that run succeeds and replaces the text.
    bool older_text;  // an older text file stays as it was
  } cases[] = {
      {"the picture itself", "rings.gif", run, 242, false},
      {"a hard link of the picture", "hard.gif", run, 242, false},
      {"a symlink to the picture", "soft.gif", run, 242, false},
      {"the glyph data file", "Quilltex.dat", run, 242, false},
      {"the glyph data file by another spelling", "./Quilltex.dat", run, 242, false},
      {"a save cut short by the file size limit", "old.txt", "ulimit -f 1; " + run, 242, true},
      {"a read-only file in a folder open to all", "readonly.txt", run, 242, true},
      {"a full device", "/dev/full", run, 242, false},
      {"a pipe whose reader has gone", "/dev/stdout", "{ sleep 0.3; " + run + "; } | true", 242, false},
      {"standard error a pipe whose reader has gone", "old.txt", "{ sleep 0.3; " + run + "; } 2>&1 >/dev/null | true",
       0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Open to all, so that the program, run as nobody when the test has root rights, may
    // make files here; the read-only file stays read-only for it.
    chmod(dir.path().c_str(), 0777);
    fs::copy_file(quilltex_binary(), dir.file("Quilltex"));
    chmod(dir.file("Quilltex").c_str(), 0755);
    fs::copy_file(source_dir() + "/data/Quilltex.dat", dir.file("Quilltex.dat"));
    fs::copy_file(source_dir() + "/examples/rings.gif", dir.file("rings.gif"));
    // The inputs may be written by the program: only their names protect them.
    chmod(dir.file("rings.gif").c_str(), 0666);
    chmod(dir.file("Quilltex.dat").c_str(), 0666);
    // A hard link is the same file under another name, so comparing paths can't reveal that saving
    // there would overwrite the picture.
    ASSERT_EQ(link(dir.file("rings.gif").c_str(), dir.file("hard.gif").c_str()), 0);
    ASSERT_EQ(symlink("rings.gif", dir.file("soft.gif").c_str()), 0);
    write_file(dir.file("old.txt"), std::string("the older text"));
    chmod(dir.file("old.txt").c_str(), 0666);
    write_file(dir.file("readonly.txt"), std::string("the older text"));
    // Renaming a new file over this one needs only write access to the folder, which is granted,
    // so the refusal expected here must come from the file's own mode.
    chmod(dir.file("readonly.txt").c_str(), 0444);
    const std::set<std::string> before = names_in(dir.path());
    const std::vector<unsigned char> picture = read_file(dir.file("rings.gif"));
    const std::vector<unsigned char> glyphs = read_file(dir.file("Quilltex.dat"));

    const std::string output = c.output[0] == '/' ? c.output : dir.file(c.output);
    const RunResult r = run_in_shell(dir.path(), c.script, output);
    // In a pipeline bash reports a program killed by a signal as 128 plus its number: a death by
    // SIGPIPE (13) would give 141, neither the 242 nor the 0 expected.
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.signal, 0);
    if (c.status == 242) {
      EXPECT_NE(r.err.find("Couldn't save to the ASCII file specified."), std::string::npos);
    }
    EXPECT_EQ(read_file(dir.file("rings.gif")), picture);
    EXPECT_EQ(read_file(dir.file("Quilltex.dat")), glyphs);
    // A save that renamed a new file over the link's name would leave a regular file here while
    // the picture's bytes stayed right.
    EXPECT_TRUE(fs::is_symlink(dir.file("soft.gif")));
    if (c.older_text) {
      EXPECT_EQ(read_file(output),
                std::vector<unsigned char>({'t', 'h', 'e', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 't', 'e', 'x', 't'}));
    }
    EXPECT_EQ(names_in(dir.path()), before) << "no file made or left behind";
  }
}

TEST(OutputSafety, AReplacedFileKeepsItsPermissionsAndASymlinkItsTarget) {
  TempDir dir;
  const std::string gif = source_dir() + "/examples/rings.gif";
  const RunResult fresh = run_detached({quilltex_binary(), gif, dir.file("fresh.txt")});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  const std::vector<unsigned char> text = read_file(dir.file("fresh.txt"));

  write_file(dir.file("old.txt"), std::string("older"));
  // Under the common umask 022 a new file gets 0644, so 0640 afterwards shows that the mode was
  // carried over.
  chmod(dir.file("old.txt").c_str(), 0640);
  ASSERT_EQ(symlink("old.txt", dir.file("link.txt").c_str()), 0);
  const RunResult r = run_detached({quilltex_binary(), gif, dir.file("link.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.file("link.txt")));
  EXPECT_EQ(read_file(dir.file("old.txt")), text);
  struct stat st;
  ASSERT_EQ(stat(dir.file("old.txt").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"fresh.txt", "link.txt", "old.txt"}));
}

TEST(OutputSafety, RacingRunsLeaveOneWholeResult) {
  TempDir dir;
  const std::string a = source_dir() + "/examples/rings.gif", b = source_dir() + "/examples/sphere.gif";
  ASSERT_EQ(run_detached({quilltex_binary(), a, dir.file("a.txt")}).status, 0);
  ASSERT_EQ(run_detached({quilltex_binary(), b, dir.file("b.txt")}).status, 0);
  const std::vector<unsigned char> text_a = read_file(dir.file("a.txt")), text_b = read_file(dir.file("b.txt"));
  // A race shows only by chance, hence the repeats; the first round creates shared.txt and the
  // later ones replace it.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::vector<std::string>> argvs;
    std::vector<std::string> outs;
    for (const std::string& gif : {a, b}) {
      argvs.push_back({quilltex_binary(), gif, dir.file("shared.txt")});
      outs.push_back("/dev/null");
    }
    for (const RunResult& r : run_many(argvs, outs)) EXPECT_EQ(r.status, 0);
    const std::vector<unsigned char> shared = read_file(dir.file("shared.txt"));
    // Either run may finish last, so both texts are right; a mixture or a cut text equals neither.
    EXPECT_TRUE(shared == text_a || shared == text_b) << "round " << round << ": " << shared.size() << " bytes";
  }
  // Forty runs have saved to shared.txt by now, and a temporary file left by one of them would
  // show as a fourth name.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.txt", "b.txt", "shared.txt"}));
}

}  // namespace
