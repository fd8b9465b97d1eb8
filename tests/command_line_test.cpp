// The command line a Unix user knows, run through the program: each line of a table with the
// status, standard output, standard error and files it must leave; the streams by "-"; the
// errors that name the file and the reason; animations' frames; paper, cell ratio, line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testing/gif_builder.h"
#include "testing/gif_writer.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The iterator pair fixes the length, so zero bytes inside the data stay in the string and whole
// files can be compared.
std::string text_of(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

// Bare names rather than paths, and in a set, so two listings compare equal whatever order the
// directory gives its entries in. Folders below this one are listed by name but not entered.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// An animation of four frames on a 64 x 42 screen, one of each disposal: the first covers
// it (white, a black block, kept), the second is half transparent and cleared after, the
// third put back as it was before it, the fourth kept.
Bytes animation() {
  GifFile gif;
  gif.screen_width = 64;
  gif.screen_height = 42;
  // Four RGB triples: index 0 is white, 1 black, 2 mid grey and 3 a red. The index functions below
  // return these numbers.
  gif.global_table_entries = 4;
  gif.global_colours = {255, 255, 255, 0, 0, 0, 128, 128, 128, 200, 40, 40};
  // The graphic control extension: disposal sits from bit 2 up and bit 0 says whether a
  // transparent index counts. Disposal 2 with transparent index 0 packs to 2 << 2 | 1 = 9. A
  // transparent of -1 leaves bit 0 clear, and the max keeps the index byte at 0 instead of
  // wrapping to 255.
  const auto control = [](int disposal, int transparent) {
    return extension(0xF9, {static_cast<unsigned char>(disposal << 2 | (transparent >= 0 ? 1 : 0)), 10, 0,
                            static_cast<unsigned char>(std::max(transparent, 0))});
  };
  // One whole frame as the file stores it: the control extension, the ten-byte image descriptor,
  // then the image data. Positions and sizes are 16-bit, low byte first, and the high bytes are
  // written as 0, so each value must stay below 256. The descriptor's last 0 means no colour table
  // of its own and no interlacing.
  const auto frame = [&](int left, int top, int width, int height, int disposal, int transparent,
                         const std::function<int(int, int)>& index) {
    Bytes b = control(disposal, transparent);
    // Pixels go row by row, and index is asked with x and y counted from the frame's own corner,
    // not the screen's.
    std::vector<int> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(index(x, y));
    const Bytes data = literal_stream(2, pixels).image_data();
    b.insert(b.end(), {0x2C, static_cast<unsigned char>(left), 0, static_cast<unsigned char>(top), 0,
                       static_cast<unsigned char>(width), 0, static_cast<unsigned char>(height), 0, 0});
    b.insert(b.end(), data.begin(), data.end());
    return b;
  };
  // The test's truth value becomes the index, 1 for black inside the block and 0 for white around
  // it. The block spans columns 2 to 30 and rows 2 to 20, both ends included.
  const Bytes first = frame(0, 0, 64, 42, 1, -1, [](int x, int y) { return x >= 2 && x <= 30 && y >= 2 && y <= 20; });
  // The first frame's records go before the image as the file's own; the others after it.
  gif.before_image.assign(first.begin(), first.begin() + 8);  // its control extension
  gif.width = 64;
  gif.height = 42;
  // Skips the 8 bytes of control extension, stored above in before_image, and the 10 of the
  // descriptor, whose size is given through width and height. A change to what frame() writes
  // before the data must change this 18 and the 8 above with it.
  gif.image_data.assign(first.begin() + 18, first.end());
  Bytes after = frame(20, 14, 24, 14, 2, 0, [](int x, int) { return x < 12 ? 1 : 2; });  // 0 is transparent
  // The third frame lies partly over the second's area, at columns 40 to 43, so the second's
  // clearing must come first. The fourth sits in the bottom left corner and leaves the third's
  // area alone, so the screen put back there stays in view.
  for (const Bytes& more : {frame(40, 7, 16, 28, 3, -1, [](int, int) { return 1; }),
                            frame(0, 28, 8, 14, 1, -1, [](int, int) { return 3; })})
    after.insert(after.end(), more.begin(), more.end());
  // The trailer byte that ends a GIF stream, which must follow the last frame.
  after.push_back(0x3B);
  gif.after_image = after;
  return gif.bytes();
}

// A folder with the picture, the glyph data file and a few files that are no GIF files.
struct Folder {
  // The picture is copied in, so that a run that names it as its own output can't touch the
  // example in the source tree.
  Folder() {
    fs::copy_file(source_dir() + "/examples/rings.gif", dir.file("rings.gif"));
    write_file(dir.file("anim.gif"), animation());
    // The lengths are given because these literals hold zero bytes: without the 20, the string
    // would end at the first zero, after 8 bytes. Each of these files is only the start of its
    // format, enough to be told apart by its contents. A changed literal needs its length counted
    // again.
    write_file(dir.file("rose.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20));
    write_file(dir.file("photo.jpg"), std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01", 17));
    write_file(dir.file("photo.webp"), std::string("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20));
    write_file(dir.file("scan.bmp"), std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18));
    write_file(dir.file("scan.tif"), std::string("II*\0\x08\0\0\0\x10\0\0\x01\x03\0", 14));
    write_file(dir.file("notes.txt"), std::string("These are notes, not a picture.\n"));
  }
  // Members are built before the constructor's body runs, so the folder is there when the body
  // writes into it, though it is declared below.
  TempDir dir;
};

// The rows fill these fields by position, so a field added or moved here must be added or moved in
// each row. Null and "" differ in meaning, and null means different things for out and err.
struct Case {
  const char* name;
  std::vector<std::string> args;  // after the program's name, in the folder
  std::vector<std::string> env;
  int status;
  const char* out;   // standard output begins so ("" exactly nothing, null: not looked at)
  const char* err;   // standard error holds it (null: exactly nothing)
  const char* left;  // the file made ("" none)
};

TEST(CommandLine, EveryLineGivesWhatItMust) {
  Folder f;
  // The statuses group the rows: 245 for a command line or setting that can't be used, a frame
  // past the last included, 244 for a picture that can't be read, 243 for a file of another kind,
  // 242 for a text that can't be written. The "--" row expects 244, not 245, because "-w" must be
  // taken there as a picture's name.
  const Case cases[] = {
      {"help", {"--help"}, {}, 0, "Usage: Quilltex [OPTION]... GIF-FILE TEXT-FILE\n", nullptr, ""},
      {"help, short", {"-h"}, {}, 0, "Usage: Quilltex [OPTION]... GIF-FILE TEXT-FILE\n", nullptr, ""},
      {"help among others", {"-q", "--help", "rings.gif", "out.txt"}, {}, 0, "Usage: Quilltex", nullptr, ""},
      {"version", {"--version"}, {}, 0, "Quilltex 1.1.0\n", nullptr, ""},
      {"an unknown option",
       {"--bogus", "rings.gif", "out.txt"},
       {},
       245,
       "",
       "Quilltex: unknown option '--bogus'\nTry 'Quilltex --help' for more information.\n",
       ""},
      {"an unknown short option", {"-x", "rings.gif", "out.txt"}, {}, 245, "", "unknown option '-x'", ""},
      {"a width of 0",
       {"-w", "0", "rings.gif", "out.txt"},
       {},
       245,
       "",
       "'0' for -w must be a whole number from 1 to 8192",
       ""},
      {"a width not a number",
       {"--width=abc", "rings.gif", "out.txt"},
       {},
       245,
       "",
       "'abc' for --width must be a whole number from 1 to 8192",
       ""},
      {"an ink not known",
       {"--ink", "purple", "rings.gif", "out.txt"},
       {},
       245,
       "",
       "'purple' for --ink must be index, common, dark, light, dither or grey",
       ""},
      {"a paper not known", {"--paper=grey", "rings.gif", "out.txt"}, {}, 245, "", "must be light or dark", ""},
      {"a ratio without its colon", {"--cell-ratio=12", "rings.gif", "out.txt"}, {}, 245, "", "as in 1:2", ""},
      {"frame 0", {"--frame=0", "rings.gif", "out.txt"}, {}, 245, "", "must be a whole number from 1", ""},
      {"a flag given a value", {"--quiet=yes", "rings.gif", "out.txt"}, {}, 245, "", "'--quiet' takes no value", ""},
      {"a value missing at the end", {"rings.gif", "out.txt", "-w"}, {}, 245, "", "Usage is:", ""},
      {"a value missing", {"-w"}, {}, 245, "", "option '-w' needs a value", ""},
      {"a variable not understood",
       {"rings.gif", "out.txt"},
       {"QuilltexPaper=grey"},
       245,
       "",
       "QuilltexPaper must be light or dark\n",
       ""},
      {"an option over a variable not understood",
       {"--paper=dark", "rings.gif", "out.txt"},
       {"QuilltexPaper=grey"},
       0,
       "",
       "Conversion complete",
       "out.txt"},
      {"options and one name", {"-w", "40", "rings.gif"}, {}, 245, "", "Usage is:", ""},
      {"-- ends the options", {"--", "-w", "out.txt"}, {}, 244, "", "Quilltex: -w: No such file or directory", ""},
      {"quiet", {"-q", "rings.gif", "out.txt"}, {}, 0, "", nullptr, "out.txt"},
      {"quiet, and a failure in full",
       {"-q", "missing.gif", "out.txt"},
       {},
       244,
       "",
       "Couldn't access the GIF file specified.",
       ""},
      {"a missing picture",
       {"missing.gif", "out.txt"},
       {},
       244,
       "",
       "by other programs.\n Please see the manual for more info\nQuilltex: missing.gif: No such file or directory\n",
       ""},
      {"a folder as the picture", {".", "out.txt"}, {}, 244, "", "Quilltex: .: Is a directory\n", ""},
      {"a PNG",
       {"rose.png", "out.txt"},
       {},
       243,
       "",
       "Quilltex: rose.png: a PNG picture, not a GIF file: make one of it first, as in: convert rose.png gif:- | "
       "Quilltex - out.txt\n",
       ""},
      {"a JPEG", {"photo.jpg", "out.txt"}, {}, 243, "", "photo.jpg: a JPEG picture, not a GIF file", ""},
      {"a WebP", {"photo.webp", "out.txt"}, {}, 243, "", "photo.webp: a WebP picture, not a GIF file", ""},
      {"a BMP", {"scan.bmp", "out.txt"}, {}, 243, "", "scan.bmp: a BMP picture, not a GIF file", ""},
      {"a TIFF", {"scan.tif", "out.txt"}, {}, 243, "", "scan.tif: a TIFF picture, not a GIF file", ""},
      {"plain text", {"notes.txt", "out.txt"}, {}, 243, "", "notes.txt: plain text, not a GIF file", ""},
      {"a folder that is not there",
       {"rings.gif", "no/out.txt"},
       {},
       242,
       "",
       "Quilltex: no/out.txt: No such file or directory\n",
       ""},
      {"the text as the picture",
       {"rings.gif", "rings.gif"},
       {},
       242,
       "",
       "Quilltex: rings.gif: it is the picture or the glyph data file, which the text never replaces\n",
       ""},
      {"past the last frame",
       {"--frame", "5", "anim.gif", "out.txt"},
       {},
       245,
       "",
       "Quilltex: anim.gif: there is no frame 5: it holds 4 frames\n",
       ""},
      {"an animation's first frame, told",
       {"anim.gif", "out.txt"},
       {},
       0,
       "",
       "Quilltex: anim.gif: frame 1 of 4 converted (--frame chooses another)\n",
       "out.txt"},
      {"an animation's first frame, quiet", {"-q", "anim.gif", "out.txt"}, {}, 0, "", nullptr, "out.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {quilltex_binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Taken afresh for each row, so the check below sees only what this run added or removed.
    const std::set<std::string> before = names_in(f.dir.path());
    // The run starts inside the folder, which lets the rows use bare names and expect messages
    // that repeat those names as given.
    const RunResult r = run_detached(argv, c.env, 120, f.dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.out) {
      // The search from the end with position 0 can match only at the start, so this is a prefix
      // test. An empty prefix would match any output, which is why "" has a branch of its own.
      if (*c.out)
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
      else
        EXPECT_EQ(r.out, "");
    }
    // Here null demands silence, unlike for out, where it skips the check. A message is looked for
    // anywhere in the stream, so a row may give just the part that matters.
    if (c.err)
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, "");
    // Whole sets are compared, so a failed run that leaves a half-made text or a stray working
    // file fails its row too.
    std::set<std::string> expected = before;
    if (*c.left) expected.insert(c.left);
    EXPECT_EQ(names_in(f.dir.path()), expected);
    // All rows share one folder. If out.txt stayed, the next row would count it among the names
    // before its run, and a row that must make no file could not show that it made one. Where
    // there is no such file the call fails, and its result is ignored.
    std::remove(f.dir.file("out.txt").c_str());
  }
}

// The help names every option with its variable, every ink mode, and the statuses.
TEST(CommandLine, TheHelpNamesEveryOptionModeAndStatus) {
  const RunResult r = run_detached({quilltex_binary(), "--help"});
  ASSERT_EQ(r.status, 0);
  // The spaces around the modes and statuses are part of the match: "  dark " is found in an
  // indented list entry but not in "--paper=light|dark".
  for (const char* word : {"--ink=MODE",
                           "QuilltexInk",
                           "--width=N",
                           "QuilltexColumns",
                           "--frame=N",
                           "QuilltexFrame",
                           "--paper=light|dark",
                           "QuilltexPaper",
                           "--cell-ratio=W:H",
                           "QuilltexCellRatio",
                           "--lf",
                           "QuilltexLineEnds=lf",
                           "--quiet",
                           "--version",
                           "  index ",
                           "  common ",
                           "  dark ",
                           "  light ",
                           "  dither ",
                           "  grey ",
                           "  245 ",
                           "  242 ",
                           "  254 "})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  size_t longest = 0;
  for (size_t at = 0, next; at < r.out.size(); at = next + 1) {
    next = r.out.find('\n', at);
    // The newline itself is not counted, so a line of exactly 80 characters still passes.
    longest = std::max(longest, next - at);
  }
  EXPECT_LE(longest, 80u) << "lines fit a terminal of 80 columns";
}

// Each option gives the text its variable gives, and wins over it.
TEST(CommandLine, OptionsAreTheirVariables) {
  Folder f;
  // Each call writes the same out.txt and returns its contents before another call can replace
  // them, so two results may be compared in one expression. The status is checked with EXPECT
  // because ASSERT returns no value and can't be used in a lambda that returns a string.
  const auto text = [&](const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {quilltex_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"rings.gif", "out.txt"});
    const RunResult r = run_detached(argv, env, 120, f.dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return text_of(read_file(f.dir.file("out.txt")));
  };
  // The width comes in four spellings: value apart, after "=", joined to the letter, and after a
  // cluster. In "-qw" the last letter takes the next argument, and the quiet flag must not alter
  // the text.
  const struct {
    std::vector<std::string> option;
    std::string variable;
  } pairs[] = {
      {{"-w", "40"}, "QuilltexColumns=40"},
      {{"--width=40"}, "QuilltexColumns=40"},
      {{"-w40"}, "QuilltexColumns=40"},
      {{"-qw", "40"}, "QuilltexColumns=40"},
      {{"-i", "dark"}, "QuilltexInk=dark"},
      {{"--ink=grey"}, "QuilltexInk=grey"},
      {{"--paper", "dark"}, "QuilltexPaper=dark"},
      {{"--cell-ratio=1:2"}, "QuilltexCellRatio=1:2"},
      {{"--lf"}, "QuilltexLineEnds=lf"},
  };
  for (const auto& p : pairs) {
    const std::string by_option = text(p.option, {}), by_variable = text({}, {p.variable});
    EXPECT_EQ(by_option, by_variable) << p.variable;
    // Two empty texts would be equal as well, so equality alone would not show that anything was
    // converted.
    EXPECT_FALSE(by_option.empty());
  }
  // The variable asks for 80 and the option for 40, and the text must be the one 40 gives. The
  // check after it makes sure the width has an effect at all, since equal texts would also come
  // from settings that were ignored.
  EXPECT_EQ(text({"-w", "40"}, {"QuilltexColumns=80"}), text({}, {"QuilltexColumns=40"})) << "the option wins";
  EXPECT_NE(text({}, {"QuilltexColumns=40"}), text({}, {})) << "a width changes the text";
}

// "-" is the standard input as the picture and the standard output as the text, the same
// bytes as the file would hold.
TEST(CommandLine, DashNamesTheStreams) {
  Folder f;
  // The text written to a named file is the reference for the stream runs that follow, hence the
  // ASSERT: without it they would have nothing to be compared with.
  const RunResult file = run_detached({quilltex_binary(), "rings.gif", "file.txt"}, {}, 120, f.dir.path());
  ASSERT_EQ(file.status, 0) << file.err;
  const std::string expected = text_of(read_file(f.dir.file("file.txt")));
  const RunResult out = run_detached({quilltex_binary(), "rings.gif", "-"}, {}, 120, f.dir.path());
  EXPECT_EQ(out.status, 0) << out.err;
  // The whole output is compared, not just its start, so one message mixed into standard output
  // would fail this.
  EXPECT_EQ(out.out, expected) << "to standard output";
  // A redirected file can be read again from its start, but a pipe can't, so the two feeds try
  // both kinds of standard input.
  for (const char* feed : {"< rings.gif", "cat rings.gif |"}) {
    // The redirection goes after the command and the pipe before it, giving "$0" - in.txt <
    // rings.gif and cat rings.gif | "$0" - in.txt.
    const std::string script =
        std::string(feed[0] == '<' ? "\"$0\" - in.txt " : "") + feed + (feed[0] == '<' ? "" : " \"$0\" - in.txt");
    // The argument after the script becomes the shell's $0. The program's path thus reaches the
    // script without being pasted into it, and the quotes there keep a path with spaces whole. For
    // the pipe, the shell's status is that of its last command, which is the program.
    const RunResult in = run_detached({"/bin/sh", "-c", script, quilltex_binary()}, {}, 120, f.dir.path());
    EXPECT_EQ(in.status, 0) << feed << "\n" << in.err;
    EXPECT_EQ(text_of(read_file(f.dir.file("in.txt"))), expected) << feed;
  }
  const RunResult both =
      run_detached({"/bin/sh", "-c", "\"$0\" --ink=grey - - < rings.gif", quilltex_binary()}, {}, 120, f.dir.path());
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_FALSE(both.out.empty());
}

// The text's line ends, the paper's shade and the cells' shape.
TEST(CommandLine, LineEndsPaperAndCellRatio) {
  Folder f;
  const auto text = [&](const std::string& picture, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {quilltex_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {picture, "out.txt"});
    const RunResult r = run_detached(argv, {}, 120, f.dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return text_of(read_file(f.dir.file("out.txt")));
  };
  std::string crlf = text("rings.gif", {}), lf = text("rings.gif", {"--lf"});
  // Only the default text is stripped of carriage returns, so one left in the --lf text would make
  // the two differ.
  crlf.erase(std::remove(crlf.begin(), crlf.end(), '\r'), crlf.end());
  EXPECT_EQ(lf, crlf) << "the same text, lines ending in LF alone";

  // Light ink on dark paper: darkness reversed, so dark is light's rule, and a white disc on
  // black is ink on blank paper in grey.
  EXPECT_EQ(text("rings.gif", {"--paper=dark", "-i", "dark"}), text("rings.gif", {"-i", "light"}));
  GifPicture disc;
  disc._width = disc._height = 64;
  disc._colors = 2;  // 0 black, 1 white
  // The comparison gives 1 inside a circle of radius 20 around (32, 32) and 0 outside. The disc
  // reaches from row 13 to row 51, as 19 * 19 = 361 is below 400 and 20 * 20 is not, so the
  // corners stay black.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) disc._pixels.push_back((x - 32) * (x - 32) + (y - 32) * (y - 32) < 400);
  ASSERT_TRUE(write_gif(f.dir.file("disc.gif"), disc));
  for (const char* mode : {"grey", "dither", "dark"}) {
    const std::string on_dark = text("disc.gif", {"--paper=dark", "-i", mode});
    EXPECT_EQ(on_dark.substr(0, 3), "   ") << mode << ": the black corner is blank paper\n" << on_dark;
    // Two newlines are passed to reach the third line. With cells 14 pixels high it covers about
    // rows 28 to 41, the middle of the disc, so some of its 8 characters must be other than a
    // space.
    EXPECT_NE(on_dark.substr(on_dark.find('\n', on_dark.find('\n') + 1) + 1, 8).find_first_not_of(' '),
              std::string::npos)
        << mode << ": the disc is ink\n"
        << on_dark;
    // The same picture without --paper=dark: the top line is all black, so its 8 characters can't
    // all be blank.
    EXPECT_NE(text("disc.gif", {"-i", mode}).substr(0, 8), "        ") << mode << ": on light paper, black is ink";
  }

  // A square at 40 columns of cells that stand for 1:2 areas: 20 lines; of the glyphs' own
  // 8:14, 23.
  GifPicture square = disc;
  ASSERT_TRUE(write_gif(f.dir.file("square.gif"), square));
  // Counting '\n' gives the same number for either kind of line end.
  const auto lines = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n'); };
  // 64 pixels over 40 columns make a cell 1.6 wide. At 1:2 it is 3.2 high and 64 / 3.2 = 20 lines;
  // at 8:14 it is 2.8 high and 64 / 2.8 = 22.9, which rounds to 23. At 8 columns a cell is 8 by
  // 16, hence 4 lines.
  EXPECT_EQ(lines(text("square.gif", {"-w", "40", "--cell-ratio=1:2"})), 20);
  EXPECT_EQ(lines(text("square.gif", {"-w", "40"})), 23);
  EXPECT_EQ(lines(text("square.gif", {"--cell-ratio=1:2"})), 4) << "its own 8 columns";
}

// A frame of an animation as a viewer composes it, against the frames ImageMagick composes:
// each disposal in turn, in modes that go by the colours (ImageMagick's palettes are its own).
TEST(CommandLine, FramesAreComposedAsImageMagickComposesThem) {
  // Without the tool the test fails instead of being skipped, so a machine that lacks it can't
  // pass for one that made the comparison.
  if (std::system("test -x /usr/bin/convert") != 0)
    GTEST_FAIL() << "ImageMagick's convert is needed (tools/install-test-deps.sh installs it)";
  Folder f;
  // Coalescing turns each frame into a full picture of the screen as it looks at that moment,
  // written to composed0.gif up to composed3.gif.
  const RunResult coalesce =
      run_detached({"/usr/bin/convert", "anim.gif", "-coalesce", "composed%d.gif"}, {}, 120, f.dir.path());
  ASSERT_EQ(coalesce.status, 0) << coalesce.err;
  for (int n = 1; n <= 4; ++n)
    for (const char* mode : {"dark", "light", "grey"}) {
      const std::string label = "frame " + std::to_string(n) + ", " + mode;
      // The program converts both sides in the same mode, so a difference in the texts points to
      // how the frame was composed, not to how it was drawn in characters.
      const RunResult ours = run_detached(
          {quilltex_binary(), "-i", mode, "--frame", std::to_string(n), "anim.gif", "ours.txt"}, {}, 120, f.dir.path());
      // A fatal check, because ours.txt is reused: after a failed run, the text of the round
      // before could be compared in its place.
      ASSERT_EQ(ours.status, 0) << label << "\n" << ours.err;
      // Frames count from 1 in --frame but from 0 in the composed files, so frame 3 is compared
      // with composed2.gif. Each of those holds one picture, so no --frame is given.
      const RunResult theirs =
          run_detached({quilltex_binary(), "-i", mode, "composed" + std::to_string(n - 1) + ".gif", "theirs.txt"}, {},
                       120, f.dir.path());
      ASSERT_EQ(theirs.status, 0) << label << "\n" << theirs.err;
      EXPECT_EQ(text_of(read_file(f.dir.file("ours.txt"))), text_of(read_file(f.dir.file("theirs.txt")))) << label;
    }
}

}  // namespace
