// The built program run headless: statuses, messages, and what it leaves behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "image/img.h"
#include "testing/gif_writer.h"
#include "tests/plain_convert.h"
#include "tests/test_support.h"

namespace {

const std::string kUsageLine = "   Quilltex <GIF file name> <ascii file name>";

// Covers zero, one and three arguments, the counts on either side of the two the program takes. In
// the last case b.txt stands where the text file would go, so its unchanged four bytes show that
// the count is checked before any output is opened.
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

// Separates two statuses: 244 when the path cannot be used as a file at all, and 243 when it can
// be opened but does not hold a readable GIF. The cases share one output name, which works because
// none of them may create it; a file left by one case would fail the later ones too.
TEST(Cli, InputFailures) {
  TempDir dir;
  // The length is given because the data contain zero bytes, at the first of which a plain string
  // literal would end. Signature and screen descriptor take 13 bytes, so 12 stops one short.
  write_file(dir.file("short.gif"), std::string("GIF89a\x01\x00\x01\x00\x00\x00", 12));
  // A complete 13-byte start followed directly by the trailer 0x3B: well formed, but with no image
  // in it.
  write_file(dir.file("noimage.gif"), std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3b", 14));
  const struct {
    const char* name;
    std::string gif;
    int status;
    const char* message;
  } cases[] = {
      {"missing file", dir.file("nothing.gif"), 244, "Couldn't access the GIF file specified.  Check that"},
      {"a directory", dir.path(), 244, "Couldn't access the GIF file specified.  Check that"},
      {"a device without data", "/dev/null", 243, "Couldn't read the GIF file specified.  Make sure"},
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

namespace {

std::string example(const std::string& name) { return source_dir() + "/examples/" + name; }
std::string project_glyphs() { return source_dir() + "/data/Quilltex.dat"; }

#if !defined(QUILLTEX_SHADOW_MEMORY)
// The claim is 4294836225 pixels, while the shell limits the address space to 512000 KiB. Sizing
// the picture first would run out of memory and end differently, so status 243 shows that the code
// size, the byte after the image descriptor, was looked at before. Sanitizers reserve far more
// address space than this limit, hence the condition around the test.
TEST(Cli, ACodeSizeNoImageCanHaveIsRefusedBeforeThePictureIsSized) {
  TempDir dir;
  // 65535 x 65535 pixels claimed, then code size 12.
  write_file(dir.file("claim.gif"),
             std::vector<unsigned char>{'G', 'I', 'F', '8',  '9',  'a',  1,    0, 1,  0, 0,    0,    0, 0x2C, 0,
                                        0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0, 12, 2, 0x4C, 0x01, 0, 0x3B});
  // The first word after the script becomes $0, here the program, and the next two become $1 and
  // $2. exec puts the program in the shell's place, with the limit already in force and its exit
  // status passed on directly.
  const RunResult r = run_detached({"/bin/sh", "-c", "ulimit -v 512000; exec \"$0\" \"$1\" \"$2\"", quilltex_binary(),
                                    dir.file("claim.gif"), dir.file("out.txt")});
  EXPECT_EQ(r.status, 243) << r.err;
  EXPECT_NE(r.err.find("Couldn't read the GIF file specified."), std::string::npos) << r.err;
}
#endif

// An endless read (a device of zeroes: no image ever comes) and a text file that is a FIFO
// nobody reads both end on the signals that end a process, by the signal, leaving nothing;
// a FIFO whose reader comes gets the text.
TEST(Cli, SignalsFromOutsideEndARunThatWaits) {
  TempDir dir;
  // An ordinary run gives the text that the FIFO's reader must receive later. It is made before
  // the script, so designed.txt also appears in the final folder listing.
  const RunResult designed = run_detached({quilltex_binary(), example("rings.gif"), dir.file("designed.txt")});
  ASSERT_EQ(designed.status, 0) << designed.err;
  // $0 is the program, $1 the picture and $2 the folder. Opening a FIFO for writing blocks until a
  // reader opens it, which keeps the second kind of run waiting. timeout sends the signal after
  // half a second, and KILL two seconds later if the run is still there. The last run has cat as
  // its reader in the background; wait lets cat finish before the two texts are compared.
  const std::string script = R"sh(
    cd "$2"
    mkfifo pipe
    for sig in TERM INT HUP; do
      timeout --preserve-status -k 2 -s $sig 0.5 "$0" /dev/zero zero.txt; echo "endless read, SIG$sig: $?"
      timeout --preserve-status -k 2 -s $sig 0.5 "$0" "$1" pipe; echo "FIFO without a reader, SIG$sig: $?"
    done
    cat pipe > got.txt & "$0" "$1" pipe; echo "FIFO with a reader: $?"; wait
    cmp -s got.txt designed.txt && echo "the reader got the text"
    ls -A | tr '\n' ' ')sh";
  const RunResult r = run_detached({"/bin/bash", "-c", script, quilltex_binary(), example("rings.gif"), dir.path()});
  // With --preserve-status a process ended by signal n is reported as 128 + n: 143 for TERM (15),
  // 130 for INT (2) and 129 for HUP (1). A run that had to be killed would show 137 instead. The
  // closing file list is compared too, so a zero.txt or a leftover temporary file would fail the
  // test.
  EXPECT_EQ(r.out,
            "endless read, SIGTERM: 143\nFIFO without a reader, SIGTERM: 143\n"
            "endless read, SIGINT: 130\nFIFO without a reader, SIGINT: 130\n"
            "endless read, SIGHUP: 129\nFIFO without a reader, SIGHUP: 129\n"
            "FIFO with a reader: 0\nthe reader got the text\n"
            "designed.txt got.txt pipe ")
      << r.err;
}

TEST(Cli, SettingsNotUnderstoodEndTheRunBeforeTheGifIsOpened) {
  // The column cases 0 and 8193 lie just outside the accepted range, 12x has a number followed by
  // something else, and DARK shows that the ink names are matched with their case.
  const struct {
    std::string setting;
    const char* message;
  } cases[] = {
      {"QuilltexInk=bogus", "QuilltexInk must be index, common, dark, light, dither or grey"},
      {"QuilltexInk=DARK", "QuilltexInk must be index, common, dark, light, dither or grey"},
      {"QuilltexColumns=0", "QuilltexColumns must be a whole number from 1 to 8192"},
      {"QuilltexColumns=-3", "QuilltexColumns must be a whole number from 1 to 8192"},
      {"QuilltexColumns=12x", "QuilltexColumns must be a whole number from 1 to 8192"},
      {"QuilltexColumns=8193", "QuilltexColumns must be a whole number from 1 to 8192"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.file("old.txt"), std::string("keep"));
    // The second picture does not exist, which by itself gives status 244. Getting 245 for both
    // shows that the settings are judged first.
    for (const std::string& gif : {example("banner.gif"), dir.file("missing.gif")}) {
      const RunResult r = run_detached({quilltex_binary(), gif, dir.file("old.txt")}, {c.setting});
      EXPECT_EQ(r.status, 245) << c.setting << " " << gif;
      EXPECT_NE(r.err.find(std::string(c.message) + "\n"), std::string::npos) << c.setting << ": " << r.err;
      EXPECT_EQ(read_file(dir.file("old.txt")).size(), 4u) << c.setting << ": the text file is not touched";
      // The run above had an existing text file that must keep its content; this one has none, and
      // must not leave a new one.
      const RunResult fresh = run_detached({quilltex_binary(), gif, dir.file("new.txt")}, {c.setting});
      EXPECT_EQ(fresh.status, 245);
      EXPECT_FALSE(file_exists(dir.file("new.txt"))) << c.setting;
    }
  }
}

TEST(Cli, SettingsChangeTheText) {
  TempDir dir;
  const RunResult designed = run_detached({quilltex_binary(), example("rings.gif"), dir.file("designed.txt")});
  ASSERT_EQ(designed.status, 0);
  // The sizes follow from cells of 8 x 14 pixels and a CR LF on each line. At 640 x 448 that is 32
  // lines of 80 + 2 bytes. At 40 columns the picture shrinks to 320 x 224, giving 16 lines of 40 +
  // 2. An empty setting counts as not set.
  const struct {
    std::vector<std::string> settings;
    bool same_as_designed;
    size_t bytes;
  } cases[] = {
      {{"QuilltexInk=", "QuilltexColumns="}, true, 32u * 82},
      {{"QuilltexInk=index"}, true, 32u * 82},
      {{"QuilltexColumns=80"}, true, 32u * 82},  // already 640 pixels wide
      {{"QuilltexColumns=40"}, false, 16u * 42},
      {{"QuilltexInk=dark"}, false, 32u * 82},
  };
  for (const auto& c : cases) {
    const RunResult r = run_detached({quilltex_binary(), example("rings.gif"), dir.file("t.txt")}, c.settings);
    ASSERT_EQ(r.status, 0) << c.settings[0] << r.err;
    // Compares for equality with the expected answer, so a setting that is silently ignored fails
    // as surely as a default that changes the text.
    EXPECT_EQ(read_file(dir.file("t.txt")) == read_file(dir.file("designed.txt")), c.same_as_designed) << c.settings[0];
    EXPECT_EQ(read_file(dir.file("t.txt")).size(), c.bytes) << c.settings[0];
  }
}

// Tells apart a glyph file that cannot be found or opened (254) from one that is there but
// unusable (253). In each case the box must name the full path, and no text file may appear.
TEST(Cli, GlyphDataFileMissingOrDamaged) {
  const std::vector<unsigned char> glyphs = read_file(project_glyphs());
  // A 12-byte header, 760 x 14 pixels of one byte each, and two palette entries of three bytes:
  // 10658 bytes. The cuts and patched offsets below rely on this layout.
  ASSERT_EQ(glyphs.size(), 12u + 760 * 14 + 3 * 2);
  Img small;
  small.resize(752, 14, 2);  // one glyph short
  // The width is stored in bytes 0 to 3, lowest byte first, so setting the top bit of byte 3 makes
  // it negative.
  std::vector<unsigned char> negative = glyphs;
  negative[3] = 0x80;  // a negative width
  std::vector<unsigned char> absurd = glyphs;
  absurd[0] = absurd[1] = absurd[2] = 0xFF;
  absurd[3] = 0x7F;  // 2147483647 x 14 pixels in a file of ten kilobytes
  // The cases with empty bytes write no file. The folder, the FIFO and the device are then made in
  // the loop, which recognises them by name, so a name changed here has to be changed there as
  // well.
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;  // empty: no file at all
    int status;
    const char* message;
  } cases[] = {
      {"no file", {}, 254, "could not be found. Please see the manual for more details on"},
      {"a folder", {}, 254, "could not be found. Please see the manual for more details on"},
      {"a FIFO", {}, 254, "could not be found. Please see the manual for more details on"},
      {"a device", {}, 254, "could not be found. Please see the manual for more details on"},
      {"cut inside the header", {glyphs.begin(), glyphs.begin() + 6}, 253, "is damaged."},
      {"cut inside the pixels", {glyphs.begin(), glyphs.begin() + 5000}, 253, "is damaged."},
      {"cut inside the palette", {glyphs.begin(), glyphs.end() - 2}, 253, "is damaged."},
      {"negative width", negative, 253, "is damaged."},
      {"absurd header", absurd, 253, "is damaged."},
      // There, but no descriptor is left to open it with: not damaged.
      {"no descriptor left", glyphs, 254, "could not be opened (Too many open files). Please see the manual for more"},
  };
  for (const auto& c : cases) {
#if defined(QUILLTEX_SHADOW_MEMORY)
    // The sanitizers' runtimes need descriptors of their own (UndefinedBehaviorSanitizer
    // opens a pipe to tell whether memory may be read, and calls every object it cannot
    // check a fault).
    if (std::string(c.name) == "no descriptor left") continue;
#endif
    // A fresh folder for each case, because the file, folder, FIFO or link made below all take the
    // same name.
    TempDir dir;
    if (!c.bytes.empty()) write_file(dir.file("Quilltex.dat"), c.bytes);
    if (std::string(c.name) == "a folder") mkdir(dir.file("Quilltex.dat").c_str(), 0755);
    if (std::string(c.name) == "a FIFO") mkfifo(dir.file("Quilltex.dat").c_str(), 0644);  // an open would block
    if (std::string(c.name) == "a device") symlink("/dev/zero", dir.file("Quilltex.dat").c_str());
    const std::string text = dir.file("out.txt");
    std::vector<std::string> argv = {quilltex_binary(), example("banner.gif"), text};
    // A limit of 4 allows descriptors 0 to 3. Three are the standard streams, so once the picture
    // is open nothing is left for the glyph file. Inserting at the front makes the program $0, and
    // the picture and text file the "$@" that follow it.
    if (std::string(c.name) == "no descriptor left")  // the picture takes the fourth
      argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -n 4; exec \"$0\" \"$@\""});
    const RunResult r = run_detached(argv, {"QuilltexDir=" + dir.path()});
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(" The file:\n" + dir.path() + "/Quilltex.dat\n"), std::string::npos)
        << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name;
    EXPECT_NE(r.err.find("information about correcting this problem."), std::string::npos) << c.name;
    EXPECT_FALSE(file_exists(text)) << c.name;
  }
  TempDir dir;
  // Unlike the damaged files above, this one is written whole by Img itself, and its header agrees
  // with its content. It must be refused for its size alone: 752 pixels across is one 8-pixel
  // glyph less than 760.
  ASSERT_EQ(small.save(dir.file("Quilltex.dat").c_str()), 0);
  const RunResult r =
      run_detached({quilltex_binary(), example("banner.gif"), dir.file("out.txt")}, {"QuilltexDir=" + dir.path()});
  EXPECT_EQ(r.status, 253) << "a strip smaller than 760 x 14 is damaged";
}

// A text no machine of this size could hold is refused before anything is allocated for it,
// with its figures.
TEST(Cli, ATextTooLargeForTheMachineSaysSo) {
  TempDir dir;
  // At 1000 columns the picture is 8000 pixels wide, so every pixel is enlarged 8000 times. The
  // height becomes 65535 x 8000 = 524280000 pixels, and divided by 14 and rounded up that is
  // 37448572 lines. With CR LF each line takes 1002 bytes, about 37.5 GB in all.
  GifPicture tall;  // 1 x 65535: at 1000 columns, 37 448 572 lines
  tall._width = 1;
  tall._height = 65535;
  tall._colors = 2;
  tall._pixels.assign(65535, 1);
  ASSERT_TRUE(write_gif(dir.file("tall.gif"), tall));
  const RunResult r =
      run_detached({quilltex_binary(), dir.file("tall.gif"), dir.file("out.txt")}, {"QuilltexColumns=1000"});
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_NE(r.err.find("The text of this picture, at\n1000 columns by 37448572 lines, is too large for the memory\n"
                       "of this machine."),
            std::string::npos)
      << r.err;
  // The general out-of-memory message must be absent, which tells a refusal worked out beforehand
  // from an allocation that was tried and failed.
  EXPECT_EQ(r.err.find("Virtual memory exceeded"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir.file("out.txt")));
}

// The folder name carries an escape, a bell and the byte 0x9B, which can start terminal commands,
// and the missing glyph file makes the program show that name in a box.
TEST(Cli, ControlBytesOfABoxNeverReachTheTerminalRaw) {
  // The literal is split because a hex escape takes in every hex digit after it: \x07 followed
  // directly by the f of folder, or \x9b by the 2, would be read as a single longer escape.
  const std::string dir =
      "/no/such\x1b]0;title\x07"
      "folder\x9b"
      "2J";
  // In a UTF-8 locale the escape and the bell appear as the symbols code page 437 has for those
  // bytes, an arrow and a bullet, while 0x9B becomes a question mark. The C locale cannot show the
  // symbols, so all three turn into question marks.
  const struct {
    const char* locale;
    std::string shown;
  } cases[] = {
      {"C.UTF-8", "/no/such\u2190]0;title\u2022folder?2J/Quilltex.dat"},
      {"C", "/no/such?]0;title?folder?2J/Quilltex.dat"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_detached({quilltex_binary(), example("banner.gif"), "/tmp/never.txt"},
                                     {"QuilltexDir=" + dir, std::string("LC_ALL=") + c.locale});
    EXPECT_EQ(r.status, 254) << c.locale;
    EXPECT_NE(r.err.find(" The file:\n" + c.shown + "\n"), std::string::npos) << c.locale << ": " << r.err;
    // Searches the whole of standard error, not just the line with the path, so a raw control byte
    // anywhere in the output fails the test.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.locale;
    EXPECT_EQ(r.err.find('\x9b'), std::string::npos) << c.locale;
  }
}

TEST(Cli, TextFileThatCannotBeSaved) {
  TempDir dir;
  // Three ways to fail: a folder that does not exist, a path that is itself a folder, and
  // /dev/full, which opens normally but refuses every write for lack of space. The last one is
  // noticed only if the results of writing are checked as well as that of opening.
  const std::string targets[] = {dir.path() + "/missing/out.txt", dir.path(), "/dev/full"};
  for (const std::string& target : targets) {
    const RunResult r = run_detached({quilltex_binary(), example("rings.gif"), target});
    EXPECT_EQ(r.status, 242) << target;
    EXPECT_NE(r.err.find("Couldn't save to the ASCII file specified.  Make sure"), std::string::npos) << target;
    EXPECT_EQ(r.err.find("Conversion complete"), std::string::npos) << target;
  }
}

TEST(Cli, ConvertsAndReportsTheTime) {
  TempDir dir;
  const std::string text = dir.file("rings.txt");
  // The finished text is 2624 bytes, so if the old file were written over without being cut, the
  // size check below would find the remaining z characters.
  write_file(text, std::string(200000, 'z'));  // an old, longer file
  // QuilltexDir unset and no glyph data file in the current folder: the copy beside the program.
  const RunResult r = run_detached({quilltex_binary(), example("rings.gif"), text}, {"QuilltexDir"}, 120, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Conversion complete\n\nTime taken:\n0 hours,  0 minutes,  "), std::string::npos) << r.err;
  const std::vector<unsigned char> bytes = read_file(text);
  EXPECT_EQ(bytes.size(), 32u * 82) << "640 x 448 pixels: 80 columns, 32 lines, each with CR LF";
  // The first line ends after its 80 characters, at offsets 80 and 81.
  EXPECT_EQ(bytes[80], '\r');
  EXPECT_EQ(bytes[81], '\n');
}

// The time taken runs to the end of the matching, which for a small picture enlarged comes
// all after its reading: a dither of millions of cells on one processor takes seconds. Two
// of them show it (the reading alone takes milliseconds: its time would say 0 seconds);
// the picture is made long enough for about twice that, as the dither gets faster.
TEST(Cli, TheTimeTakenCoversTheMatchingAfterTheReading) {
  TempDir dir;
  GifPicture noise;
  noise._width = 16;
  noise._height = 24;
  noise._colors = 256;
  // 97 is odd, so any 256 pixels in a row go through all 256 indices once: a scattered picture
  // that is the same in every run.
  for (int i = 0; i < 16 * 24; ++i) noise._pixels.push_back(static_cast<unsigned char>(i * 97 % 256));
  ASSERT_TRUE(write_gif(dir.file("noise.gif"), noise));
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  // Takes the first processor this process may use. In a container or under a restricted affinity,
  // processor 0 may not be allowed, and taskset would then fail.
  int cpu = 0;
  while (!CPU_ISSET(cpu, &allowed)) ++cpu;
#if defined(QUILLTEX_SHADOW_MEMORY)
  const char* columns = "QuilltexColumns=4096";  // a sanitizer's build takes several times as long
#else
  const char* columns = "QuilltexColumns=8192";
#endif
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = run_detached(
      {"/usr/bin/taskset", "-c", std::to_string(cpu), quilltex_binary(), dir.file("noise.gif"), dir.file("out.txt")},
      {"QuilltexInk=dither", columns}, 600);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << r.err;
  // Below two seconds the lower bound used further down would be 0 or less, and a reported time
  // that left out the matching would pass.
  ASSERT_GE(wall, 2) << "the run must take seconds for the test to tell anything";
  const size_t at = r.err.find("Time taken:\n");
  ASSERT_NE(at, std::string::npos) << r.err;
  int hours = -1, minutes = -1, seconds = -1;
  // The offset 12 skips "Time taken:" and its line break. Each %*s passes over a unit word with
  // its comma, leaving the three numbers.
  ASSERT_EQ(std::sscanf(r.err.c_str() + at + 12, "%d %*s %d %*s %d", &hours, &minutes, &seconds), 3) << r.err;
  seconds += 60 * minutes + 3600 * hours;
  // The report has whole seconds and the outside measurement includes starting the process, so one
  // second either way is accepted: a run of 4.7 s may report 3 to 5.
  EXPECT_GE(seconds, static_cast<int>(wall) - 1) << r.err << "for a run of " << wall << " s";
  EXPECT_LE(seconds, static_cast<int>(wall) + 1) << r.err << "for a run of " << wall << " s";
}

// A picture of many cells, matched while it is still being read: the text is the one
// comparing every cell with every glyph gives, also when the picture is not whole cells.
TEST(Cli, ALargePictureGivesTheCellByCellText) {
  TempDir dir;
  Img strip;
  ASSERT_EQ(strip.load(project_glyphs().c_str()), 0);
  // 1022 is exactly 73 lines of 14 pixels. 1000 is 71 lines and 6 pixels more, so its 72nd line is
  // matched from a cell the picture fills only in part.
  for (const auto& [width, height] : {std::pair{1024, 1022}, {1024, 1000}}) {
    GifPicture gif;
    gif._width = width;
    gif._height = height;
    gif._colors = 4;
    // Seeded anew for each size with a fixed number, so a failure can be repeated with the same
    // pixels.
    std::mt19937 random(8);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int density = (x / 8 * 7 + y / 14 * 3) % 100;  // every cell a share of its own
        gif._pixels.push_back(static_cast<int>(random() % 100) < density ? static_cast<unsigned char>(1 + random() % 3)
                                                                         : 0);
      }
    }
    ASSERT_TRUE(write_gif(dir.file("large.gif"), gif));
    const RunResult r = run_detached({quilltex_binary(), dir.file("large.gif"), dir.file("large.txt")});
    ASSERT_EQ(r.status, 0) << r.err;

    Img picture;
    // Rounds the height up to whole cells: 1000 becomes 1013 / 14 * 14 = 1008. The copy below
    // fills the first 1000 rows; the other 8 stay as resize leaves them.
    picture.resize(width, (height + 13) / 14 * 14, 256);
    for (int y = 0; y < height; ++y) std::copy_n(gif._pixels.data() + y * width, width, picture._pixels + y * width);
    std::string expected;
    for (long line = 0; line < picture._height / 14; ++line) {
      for (long column = 0; column < width / 8; ++column)
        expected += static_cast<char>(plain_cell_char(picture, line, column, strip));
      expected += "\r\n";
    }
    const std::vector<unsigned char> text = read_file(dir.file("large.txt"));
    // EXPECT_TRUE on the comparison keeps a failure from printing both texts, each of more than
    // nine thousand bytes.
    EXPECT_TRUE(std::string(text.begin(), text.end()) == expected) << width << " x " << height;
  }
}

// A pipe in and out, as the README shows it: the picture from standard input, the text to
// standard output, which the shell sends on; `>>` appends. The boxes go to standard error.
TEST(Cli, PipesInAndOut) {
  TempDir dir;
  const std::string gif = source_dir() + "/examples/rings.gif";
  const RunResult plain = run_detached({quilltex_binary(), gif, dir.file("plain.txt")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<unsigned char> text = read_file(dir.file("plain.txt"));
  // Every name of the stream appends after `>>`.
  const std::string names[] = {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"};
  // On Linux, opening one of these names anew gives a separate file position at 0, without the
  // append mode that `>>` had set. A text simply opened and written that way would land on top of
  // "older", which is what this line is there to reveal.
  for (int i = 0; i < 3; ++i) write_file(dir.file("log" + std::to_string(i) + ".txt"), std::string("older\n"));
  // The && stops the script at the first pipeline that fails. The first four end with the program,
  // so its own status counts there; the fifth ends with wc, so a failure in it shows in the byte
  // count instead.
  const RunResult r = run_detached({"/bin/sh", "-c",
                                    "cat \"$1\" | \"$0\" /dev/stdin /dev/stdout > \"$2/art.txt\" && "
                                    "cat \"$1\" | \"$0\" /dev/stdin /dev/stdout >> \"$2/log0.txt\" && "
                                    "cat \"$1\" | \"$0\" /dev/stdin /dev/fd/1 >> \"$2/log1.txt\" && "
                                    "cat \"$1\" | \"$0\" /dev/stdin /proc/self/fd/1 >> \"$2/log2.txt\" && "
                                    "cat \"$1\" | \"$0\" /dev/stdin /dev/stdout | wc -c",
                                    quilltex_binary(), gif, dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("art.txt")), text);
  std::vector<unsigned char> appended = {'o', 'l', 'd', 'e', 'r', '\n'};
  appended.insert(appended.end(), text.begin(), text.end());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_file(dir.file("log" + std::to_string(i) + ".txt")), appended) << names[i];
  // wc sees just what came through standard output, so a box written there by mistake would raise
  // the count.
  EXPECT_EQ(r.out, std::to_string(text.size()) + "\n") << "through a pipe";
  EXPECT_NE(r.err.find("Conversion complete\n"), std::string::npos) << r.err;
}

// With QuilltexDir unset and no glyph data file in the current folder: the copy beside the
// program first (a build tree), then the installation's share/quilltex.
TEST(Cli, TheGlyphFileBesideTheProgramComesBeforeTheInstalledOne) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("bin"));
  std::filesystem::create_directories(dir.file("share/quilltex"));
  // The program is copied into a small installation tree because it looks for the glyph file
  // relative to its own place. The folder it is run in holds no glyph file, so that step finds
  // nothing.
  std::filesystem::copy_file(quilltex_binary(), dir.file("bin/Quilltex"));
  // The installed copy is damaged on purpose: status 253 proves that it was found and read,
  // whereas 254 would mean that it was not found.
  write_file(dir.file("share/quilltex/Quilltex.dat"), std::string("damaged"));
  const RunResult installed = run_detached({dir.file("bin/Quilltex"), example("banner.gif"), dir.file("a.txt")},
                                           {"QuilltexDir"}, 120, dir.path());
  EXPECT_EQ(installed.status, 253) << "only the installed copy: " << installed.err;
  // The damaged copy stays where it is, so the second run can succeed only if the file beside the
  // program is taken first.
  std::filesystem::copy_file(project_glyphs(), dir.file("bin/Quilltex.dat"));
  const RunResult beside = run_detached({dir.file("bin/Quilltex"), example("banner.gif"), dir.file("b.txt")},
                                        {"QuilltexDir"}, 120, dir.path());
  EXPECT_EQ(beside.status, 0) << "the copy beside the program first: " << beside.err;
}

// A QuilltexDir that is set, even to nothing, is final: the program looks in that one folder and
// gives 254 if the file is not there. That differs from leaving it unset, where the search goes on
// to the copy beside the program. The cases with an empty value are told apart by the folder the
// run starts in.
TEST(Cli, HomeDirectoryFromTheEnvironment) {
  TempDir dir;
  const struct {
    const char* name;
    std::vector<std::string> env;
    std::string cwd;
    int status;
  } cases[] = {
      {"QuilltexDir names the data folder", {"QuilltexDir=" + source_dir() + "/data"}, dir.path(), 0},
      {"with a trailing slash", {"QuilltexDir=" + source_dir() + "/data/"}, dir.path(), 0},
      {"empty: the current folder", {"QuilltexDir="}, source_dir() + "/data", 0},
      {"empty, and no file in the current folder", {"QuilltexDir="}, dir.path(), 254},
      {"an empty folder: no fallback to the installed copy", {"QuilltexDir=" + dir.path()}, dir.path(), 254},
  };
  for (const auto& c : cases) {
    const RunResult r = run_detached({quilltex_binary(), example("banner.gif"), dir.file("b.txt")}, c.env, 120, c.cwd);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
  }
}

}  // namespace
