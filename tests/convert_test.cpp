#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "convert/aimg.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
#include "convert/ink_plan.h"
#include "convert/match/cell_match.h"
#include "convert/match/cell_match_vector.h"
#include "convert/match/line_choices.h"
#include "convert/picture/cell_band.h"
#include "convert/picture/cell_source.h"
#include "convert/picture/final_grid.h"
#include "driver/run.h"
#include "gif/gif.h"
#include "image/img.h"
#include "platform/cpu_features.h"
#include "screen/display.h"
#include "testing/gif_read.h"
#include "testing/gif_writer.h"
#include "testing/memory_backend.h"
#include "testing/memory_stream.h"
#include "tests/plain_convert.h"
#include "tests/test_support.h"

namespace {

using InkRule = std::function<bool(int code, int x, int y)>;

// Glyphs lie side by side in one row of cells, the code's distance from 32 giving the place: '!'
// is code 33 and fills columns 8 to 15. The default width of 760 holds 95 glyphs, codes 32 to 126.
void make_strip(Img& strip, const InkRule& ink, int width = 760, unsigned char ink_index = 1) {
  strip.resize(width, 14, 2);
  // The first bound keeps a narrow strip from being written past its row, the second stops a wide
  // one after code 126.
  for (int code = 32; code < 32 + width / 8 && code < 127; ++code)
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 8; ++x) strip._pixels[y * width + (code - 32) * 8 + x] = ink(code, x, y) ? ink_index : 0;
}

// A conversion with the glyph data file in a folder of its own.
class Conversion : public ::testing::Test {
 protected:
  // Returns void because the ASSERT macros need it; a failure leaves only this helper, and the
  // calling test runs on. It does not fill _strip, so a test that also needs the plain rule must
  // pass its own strip.
  void use_strip(const Img& strip) {
    ASSERT_EQ(strip.save(_dir.file("Quilltex.dat").c_str()), 0);
    // homedir borrows the characters of _home, so _home has to be set first and must not change
    // while a conversion may read the path.
    _home = _dir.path();
    homedir = _home.c_str();
  }
  void use_project_glyphs() {
    _home = source_dir() + "/data";
    homedir = _home.c_str();
    // The same file is loaded here for the reference side, so that the plain rule and the masks
    // built by the tests use the glyphs the conversion finds through homedir.
    ASSERT_EQ(_strip.load((_home + "/Quilltex.dat").c_str()), 0);
  }
  // The result is cut by its size, not at a terminator: 2 columns by 3 lines give 6 characters in
  // a row, with no line breaks between them. The unique_ptr takes over the returned text and frees
  // it after the copy.
  std::string convert(Img& picture) {
    std::unique_ptr<ASCII_Img> text(Img2Ascii(&picture, "in.gif", "out.txt"));
    return std::string(text->_text, static_cast<size_t>(text->_width) * static_cast<size_t>(text->_height));
  }
  // The reference takes its glyphs as an argument instead of through homedir, and its text is cut
  // in the same way so the two strings compare directly.
  std::string plain(const Img& picture, const Img& strip) {
    std::unique_ptr<ASCII_Img> text(plain_img2ascii(picture, "in.gif", "out.txt", strip));
    return std::string(text->_text, static_cast<size_t>(text->_width) * static_cast<size_t>(text->_height));
  }

  TempDir _dir;
  // Backs the homedir pointer for the length of a test.
  std::string _home;
  // Filled by use_project_glyphs only.
  Img _strip;
};

// Glyphs: ' ' blank, '!' top half, '"' left half, '#' and all later codes full ink.
bool test_glyph(int code, int x, int y) {
  // With full ink for '#' and everything after it, a full cell has many exact matches, which shows
  // whether the first of them is kept.
  if (code == ' ') return false;
  if (code == '!') return y < 7;
  if (code == '"') return x < 4;
  return true;
}

// One cell of the given ink, with the given index for ink.
void one_cell(Img& picture, const std::function<bool(int x, int y)>& ink, unsigned char index = 1) {
  // The picture is exactly one cell, so its conversion is a string of one character.
  picture.resize(8, 14, 256);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) picture._pixels[y * 8 + x] = ink(x, y) ? index : 0;
}

TEST_F(Conversion, CraftedCells) {
  Img strip;
  make_strip(strip, test_glyph);
  use_strip(strip);
  // The score is the number of agreeing pixels, ink or background. For the top left quarter, the
  // space misses the 28 ink pixels, while '!' and '"' each ink 28 pixels too many: all three score
  // 84 of 112. With all but the bottom right quarter inked, '!', '"' and '#' are each wrong in 28
  // pixels and score 84, the space only 28.
  const struct {
    const char* name;
    std::function<bool(int, int)> ink;
    unsigned char index;
    char expected;
  } cases[] = {
      {"no ink", [](int, int) { return false; }, 1, ' '},
      {"all ink: the first of the exact matches", [](int, int) { return true; }, 1, '#'},
      {"ink index 7 counts as ink", [](int, int) { return true; }, 7, '#'},
      {"ink index 255 counts as ink", [](int x, int) { return x < 4; }, 255, '"'},
      {"top half exactly", [](int, int y) { return y < 7; }, 1, '!'},
      {"top half but one pixel", [](int x, int y) { return y < 7 && !(x == 3 && y == 3); }, 1, '!'},
      {"left half exactly", [](int x, int) { return x < 4; }, 1, '"'},
      {"top left quarter: space, '!' and '\"' tie, the lowest wins", [](int x, int y) { return x < 4 && y < 7; }, 1,
       ' '},
      {"all but the bottom right quarter: '!', '\"' and '#' tie", [](int x, int y) { return x < 4 || y < 7; }, 1, '!'},
  };
  auto screen = use_memory_screen(80, 25);
  for (const auto& c : cases) {
    Img picture;
    one_cell(picture, c.ink, c.index);
    EXPECT_EQ(convert(picture), std::string(1, c.expected)) << c.name;
  }
}

TEST_F(Conversion, GlyphStripsWithoutUsefulInk) {
  use_memory_screen(80, 25);
  Img picture;
  // Against blank glyphs this cell agrees in its 56 background pixels; against top halves it
  // agrees in none, so no glyph gets above a score of 0.
  one_cell(picture, [](int, int y) { return y >= 7; });  // the bottom half
  Img no_ink;
  make_strip(no_ink, [](int, int, int) { return false; });
  use_strip(no_ink);
  EXPECT_EQ(convert(picture), " ") << "every glyph agrees in the background only: the space comes first";
  Img top_halves;
  make_strip(top_halves, [](int, int, int y) { return y < 7; });
  use_strip(top_halves);
  EXPECT_EQ(convert(picture), " ") << "no glyph agrees in any pixel: the cell stays a space";
}

TEST_F(Conversion, PicturesWithoutWholeCells) {
  use_project_glyphs();
  use_memory_screen(80, 25);
  // Columns and lines are whole divisions, the rest being dropped: 17 x 29 gives 17 / 8 = 2 and 29
  // / 14 = 2. Where one of them is 0 there is no character at all, yet the conversion must still
  // return a text object with the right sizes.
  const struct {
    int w, h;
    int columns, lines;
  } cases[] = {{5, 20, 0, 1}, {20, 13, 2, 0}, {7, 13, 0, 0}, {17, 29, 2, 2}};
  for (const auto& c : cases) {
    Img picture;
    picture.resize(c.w, c.h, 256);
    std::memset(picture._pixels, 1, picture.pixel_count());
    std::unique_ptr<ASCII_Img> text(Img2Ascii(&picture, "a", "b"));
    EXPECT_EQ(text->_width, c.columns) << c.w << "x" << c.h;
    EXPECT_EQ(text->_height, c.lines) << c.w << "x" << c.h;
  }
}

TEST_F(Conversion, FastMatcherAgreesWithThePlainRule) {
  use_project_glyphs();
  // The masks are built once from the loaded strip; its width is passed as the distance between
  // rows.
  GlyphMasks masks;
  build_glyph_masks(_strip._pixels, static_cast<size_t>(_strip._width), masks);
  std::mt19937_64 random(7);
  Img picture;
  picture.resize(8, 14, 256);
  // Packs the one cell and matches it by bits, while the plain rule reads the same pixels one by
  // one. The ASSERT leaves only the lambda, so later cells are still checked after a failure.
  auto check = [&](const std::string& what) {
    const CellBits cell = pack_cell(picture._pixels, 8);
    ASSERT_EQ(choose_char(cell, masks)._code, plain_cell_char(picture, 0, 0, _strip)) << what;
  };
  for (int g = 0; g < kGlyphCount; ++g) {  // every glyph's own bitmap
    // Copies the glyph out of the strip, whose rows are _strip._width apart, into a picture with
    // rows 8 apart. Two codes may share a bitmap, so the expected character comes from the plain
    // rule and not from the glyph's own code.
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 8; ++x) picture._pixels[y * 8 + x] = _strip._pixels[y * _strip._width + g * 8 + x];
    check("glyph " + std::to_string(g + 32));
  }
  for (int i = 0; i < 20000; ++i) {  // random cells of every density
    // Densities run from 0 to 100 inclusive: 0 can give no ink and 100 gives ink everywhere, so
    // blank and full cells turn up too. Ink takes any index from 1 to 255, since packing must
    // treat them alike.
    const unsigned density = static_cast<unsigned>(random() % 101);
    for (int p = 0; p < 112; ++p)
      picture._pixels[p] = random() % 100 < density ? static_cast<unsigned char>(1 + random() % 255) : 0;
    check("random cell " + std::to_string(i));
  }
}

TEST_F(Conversion, WholePicturesMatchThePlainConversionAndItsDisplay) {
  use_project_glyphs();
  for (const char* name : {"rings.gif", "sphere.gif", "mandelbrot.gif", "banner.gif"}) {
    FILE* file = std::fopen((source_dir() + "/examples/" + name).c_str(), "rb");
    ASSERT_NE(file, nullptr) << name;
    Img picture;
    ASSERT_EQ(read_designed_picture(file, picture), 0) << name;
    std::fclose(file);

    // On small screens the panels overlap the status lines: the order of drawing shows.
    for (const auto& [cols, rows] : {std::pair{80, 25}, {80, 50}, {132, 43}, {40, 25}, {80, 19}, {80, 12}}) {
      const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
      // The reference is drawn first on a fresh screen and its grid copied, because the
      // conversions below replace the screen with new ones of the same size.
      use_memory_screen(cols, rows);
      screen_init();
      const std::string expected = plain(picture, _strip);
      const CellGrid expected_screen = console_grid();

      // With frame_due false the conversion may leave out intermediate drawing, but both the text
      // and the final screen must come out the same.
      for (bool every_frame : {true, false}) {
        auto screen = use_memory_screen(cols, rows);
        screen->frame_due = every_frame;
        screen_init();
        EXPECT_EQ(convert(picture), expected) << name;
        EXPECT_TRUE(console_grid()._cells == expected_screen._cells)
            << name << " on " << size << (every_frame ? ", every frame shown" : ", no frame shown")
            << ": the screen must end as drawing every cell would leave it";
      }
    }
  }
}

TEST_F(Conversion, VectorMatcherMakesThePlainChoice) {
  use_project_glyphs();
  GlyphMasks masks;
  build_glyph_masks(_strip._pixels, static_cast<size_t>(_strip._width), masks);
  std::vector<CellBits> cells = {CellBits{}, CellBits{~0ULL, (1ULL << 48) - 1}};
  for (int g = 0; g < kGlyphCount; ++g) {
    cells.push_back(masks._glyph[g]);  // exact matches, after improvements or none
    for (int bit : {0, 37, 70, 111}) {
      CellBits near = masks._glyph[g];
      (bit < 64 ? near._lo : near._hi) ^= 1ULL << (bit % 64);
      cells.push_back(near);
    }
  }
  std::mt19937_64 random(21);
  for (int i = 0; i < 20000; ++i) {
    const unsigned density = static_cast<unsigned>(random() % 101);
    CellBits c;
    for (int bit = 0; bit < 112; ++bit)
      if (random() % 100 < density) (bit < 64 ? c._lo : c._hi) |= 1ULL << (bit % 64);
    cells.push_back(c);
  }
  // Every vector matcher this processor has, as well as the one choose_char_fast takes.
  std::vector<std::pair<const char*, CellChoice (*)(const CellBits&, const GlyphMasks&)>> matchers = {
      {"fast", choose_char_fast}};
#if defined(__x86_64__)
  if (has_avx2()) matchers.emplace_back("AVX2", choose_char_avx2);
  if (has_avx512_popcount()) matchers.emplace_back("AVX-512", choose_char_avx512);
#endif
  for (const auto& [name, matcher] : matchers)
    for (const CellBits& c : cells) {
      const CellChoice plain = choose_char(c, masks), fast = matcher(c, masks);
      ASSERT_EQ(fast._code, plain._code) << name << " " << std::hex << c._lo << " " << c._hi;
      ASSERT_EQ(fast._shown_glyph, plain._shown_glyph) << name << " " << std::hex << c._lo << " " << c._hi;
    }
  // Blank glyphs and a full cell: no glyph agrees in any pixel, so a space.
  const std::vector<unsigned char> blank_strip(760 * 14, 0);
  GlyphMasks blank;
  build_glyph_masks(blank_strip.data(), 760, blank);
  const CellChoice none = choose_char_fast(CellBits{~0ULL, (1ULL << 48) - 1}, blank);
  EXPECT_EQ(none._code, ' ');
  EXPECT_EQ(none._shown_glyph, -1);
}

// A picture of cells of every density, some of them repeated.
void mixed_cells(Img& picture, long columns, long lines, unsigned seed) {
  // The size is an exact multiple of the cell, so no pixels are left over at the right or bottom.
  picture.resize(static_cast<int32_t>(columns * 8), static_cast<int32_t>(lines * 14), 256);
  std::mt19937 random(seed);
  for (long line = 0; line < lines; ++line)
    for (long column = 0; column < columns; ++column) {
      // About one cell in five is forced blank, on top of the rare density of 0.
      const unsigned density = random() % 5 == 0 ? 0 : static_cast<unsigned>(random() % 101);
      // A repeated cell copies the pixels 8 to its left and ignores its density. The first column
      // is excluded because its left neighbour would lie outside the line.
      const bool repeat = column > 0 && random() % 4 == 0;
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x) {
          unsigned char* p = picture._pixels + (line * 14 + y) * picture._width + column * 8 + x;
          *p = repeat ? p[-8] : random() % 100 < density ? 1 : 0;
        }
    }
}

// Counts the processors this process may run on, not those of the machine, so the thread
// expectations hold under a restricted affinity too. If the call fails it answers 1, and no worker
// is then expected.
int processors() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}
bool two_processors() { return processors() >= 2; }

TEST_F(Conversion, LinesFoundAheadAreTheChoicesOfTheirCells) {
  use_project_glyphs();
  GlyphMasks masks;
  build_glyph_masks(_strip._pixels, static_cast<size_t>(_strip._width), masks);
  // The sizes sit on both sides of the points where threads are expected: 7 x 5 is only 35 cells
  // and gets no worker, 1 x 4700 is tall with a single column, and 300 x 120 is 36000 cells, above
  // the 32768 from which several workers are expected.
  const struct {
    long columns, lines;
    bool worker;  // when the machine has two processors
  } sizes[] = {{100, 60, true}, {7, 5, false}, {1, 4700, true}, {300, 120, true}};
  for (const auto& size : sizes) {
    Img picture;
    // The number of lines serves as the seed, so each size has its own fixed picture.
    mixed_cells(picture, size.columns, size.lines, static_cast<unsigned>(size.lines));
    const auto stride = static_cast<size_t>(picture._width);
    // Read at once, and row by row as a decoder writes them, the worker running ahead: a
    // row read before it is final would still be zeroes.
    for (long step : {0L, 1L, 14L, 100L}) {
      const std::string what = std::to_string(size.columns) + " x " + std::to_string(size.lines) + ", rows " +
                               (step ? "by " + std::to_string(step) : std::string("at once"));
      // Declared before choices and so destroyed after it: the workers read these pixels through a
      // plain pointer.
      Img being_read;
      being_read.resize(picture._width, picture._height, 256);
      if (!step) std::memcpy(being_read._pixels, picture._pixels, picture.pixel_count());
      // The last argument is the number of rows already final: the full height for a picture read
      // at once, 0 for one still to be filled.
      LineChoices choices(being_read._pixels, stride, size.columns, size.lines, masks, step ? 0 : picture._height);
      EXPECT_EQ(choices.has_worker(), size.worker && two_processors()) << what;
      // A picture read already shares its lines among more threads when it is large; one
      // being read has one worker.
      const bool many = !step && size.columns * size.lines >= 32768 && processors() >= 3;
      if (choices.has_worker()) {
        EXPECT_EQ(choices.workers() > 1, many) << what;
      }
      // Runs only for a stepwise read. With 840 rows and a step of 100, the last round copies the
      // remaining 40.
      for (long rows = 0; step && rows < picture._height;) {
        const long more = std::min(step, picture._height - rows);
        // The rows must be in place before rows_final announces them, as a worker may read them
        // from that moment.
        std::memcpy(being_read._pixels + rows * stride, picture._pixels + rows * stride, more * stride);
        rows += more;
        choices.rows_final(rows);
        // Gives the workers a chance to run between the copies, at multiples of four lines of
        // cells.
        if (rows % 56 == 0) std::this_thread::yield();
      }
      for (long line = 0; line < size.lines; ++line) {
        const LineChoices::Choice* found = choices.take(line);
        for (long column = 0; column < size.columns; ++column) {
          // The expected choice is worked out from the finished picture, never from being_read, so
          // a line matched too early shows up as a difference.
          const CellChoice want =
              choose_char(pack_cell(picture._pixels + line * 14 * stride + column * 8, stride), masks);
          ASSERT_EQ(found[column].code(), want._code) << what << ": line " << line << ", column " << column;
          ASSERT_EQ(found[column].shown(), want._shown_glyph >= 0)
              << what << ": line " << line << ", column " << column;
        }
      }
    }
  }
}

// A picture of shades, diagonal stripes of every darkness, and the lines a dither makes of it.
struct DitheredShades {
  int32_t width, height;
  std::vector<unsigned char> picture;
  FinalGrid grid;
  DitheredShades(int32_t w, int32_t h) : width(w), height(h), picture(static_cast<size_t>(w) * h) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        picture[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>((x * 7 + y * 3) % 256);
    final_grid(width, height, 0, grid);
  }
  std::unique_ptr<CellSource> source() const {
    return std::make_unique<CellSource>(picture.data(), static_cast<size_t>(width), width, height, grid,
                                        cell_rule(mode_row(InkMode::kDither)));
  }
};

// Dithered lines are made in order, one thread's error passed to the next: shared among
// the workers, while the picture is read and after, they are the lines made one by one.
TEST_F(Conversion, DitheredLinesSharedAmongThreadsAreThoseMadeInOrder) {
  use_project_glyphs();
  GlyphMasks masks;
  build_glyph_masks(_strip._pixels, static_cast<size_t>(_strip._width), masks);
  const DitheredShades shades(2048, 14 * 128);
  const int32_t height = shades.height;
  const auto source = [&] { return shades.source(); };
  const std::unique_ptr<CellSource> alone = source();
  CellSource::Work work;
  std::vector<std::vector<CellBits>> expected(static_cast<size_t>(alone->lines()),
                                              std::vector<CellBits>(static_cast<size_t>(alone->columns())));
  for (long line = 0; line < alone->lines(); ++line)
    alone->make(line, work, expected[static_cast<size_t>(line)].data());
  for (const bool read : {false, true}) {
    LineChoices choices(source(), masks, read ? height : 0);
    if (!read) choices.rows_final(height);  // a worker began while it was read; more join it
    if (processors() >= 3) {
      EXPECT_GT(choices.workers(), 1) << (read ? "read" : "being read");
    }
    for (long line = 0; line < alone->lines(); ++line) {
      const LineChoices::Choice* found = choices.take(line);
      for (long column = 0; column < alone->columns(); ++column)
        ASSERT_EQ(found[column].code(),
                  choose_char(expected[static_cast<size_t>(line)][static_cast<size_t>(column)], masks)._code)
            << (read ? "read" : "being read") << ": line " << line << ", column " << column;
      // The cells the match display shows, of this line and of one taken before, are those
      // the line was matched from.
      for (const long shown : {line, line * 7 % (line + 1)})
        for (const long column : {0L, alone->columns() / 3, alone->columns() - 1})
          ASSERT_TRUE(choices.cell(shown, column) == expected[static_cast<size_t>(shown)][static_cast<size_t>(column)])
              << (read ? "read" : "being read") << ": the display's cell of line " << shown << ", column " << column;
    }
  }
}

// Once every line is taken, the workers let go of end by themselves, not waited for: what
// was found stays, and the choices destroyed at once after wait for any worker still ending
// (the sanitizers' builds would see a touch of them after).
TEST_F(Conversion, WorkersLetGoOfEndByThemselvesBeforeTheirChoicesGo) {
  use_project_glyphs();
  GlyphMasks masks;
  build_glyph_masks(_strip._pixels, static_cast<size_t>(_strip._width), masks);
  const DitheredShades shades(1024, 14 * 48);
  const std::unique_ptr<CellSource> alone = shades.source();
  CellSource::Work work;
  std::vector<CellBits> expected(static_cast<size_t>(alone->columns()));
  alone->make(0, work, expected.data());
  for (int round = 0; round < 20; ++round) {
    auto choices = std::make_unique<LineChoices>(shades.source(), masks, shades.height);
    const bool had_workers = choices->has_worker();
    for (long line = 0; line < choices->lines(); ++line) ASSERT_NE(choices->take(line), nullptr);
    choices->release_workers();
    EXPECT_FALSE(choices->has_worker());
    for (long column = 0; column < choices->columns(); ++column)  // what was found stays
      ASSERT_EQ(choices->take(0)[column].code(), choose_char(expected[static_cast<size_t>(column)], masks)._code)
          << column;
    choices.reset();
    if (round == 0 && processors() >= 2) {
      EXPECT_TRUE(had_workers) << "a picture of this size has a worker";
    }
  }
}

// Lines diffused two at a time, whichever line a pair begins at, are those made one by one,
// and so are the cells the match display makes again of them from the error passed on.
TEST_F(Conversion, DitheredLinesDiffusedInPairsAreThoseMadeOneByOne) {
  use_project_glyphs();
  const DitheredShades shades(520, 14 * 40);
  const auto source = [&] { return shades.source(); };
  const std::unique_ptr<CellSource> alone = source();
  const long lines = alone->lines(), columns = alone->columns();
  CellSource::Work work;
  std::vector<std::vector<CellBits>> expected(static_cast<size_t>(lines),
                                              std::vector<CellBits>(static_cast<size_t>(columns)));
  for (long line = 0; line < lines; ++line) alone->make(line, work, expected[static_cast<size_t>(line)].data());

  // The first line alone, so that the pairs begin at odd lines, and one of them at the line
  // before one whose error is kept for the display.
  const std::unique_ptr<CellSource> paired = source();
  CellSource::Work first, second;
  std::vector<CellBits> cells(static_cast<size_t>(columns));
  long pairs = 0;
  for (long line = 0; line < lines;) {
    paired->fill(line, first);
    const bool two = line > 0 && line + 1 < lines && (paired->fill(line + 1, second), true) &&
                     paired->diffuses_two(line, first, second);
    if (two) {
      paired->diffuse_two(line, first, second);
      ++pairs;
    } else {
      paired->diffuse(line, first);
    }
    for (int k = 0; k < (two ? 2 : 1); ++k) {
      paired->finish(line + k, k == 0 ? first : second, cells.data());
      ASSERT_EQ(cells, expected[static_cast<size_t>(line + k)]) << "line " << line + k;
    }
    line += two ? 2 : 1;
  }
  if (Dither::diffuses_two_faster()) {
    EXPECT_GT(pairs, 0);
  }
  for (long line = 0; line < lines; ++line)
    for (long column = 0; column < columns; ++column)
      ASSERT_TRUE(paired->cell(line, column) == expected[static_cast<size_t>(line)][static_cast<size_t>(column)])
          << "the display's cell of line " << line << ", column " << column;
}

// A dither's lines of black and white alone are left where they are in the picture until an
// error reaches them: those after a line of shades, which passes its error on, and those
// after lines that pass nothing, are the rows diffused one by one.
TEST_F(Conversion, DitheredLinesOfBlackAndWhiteAreTheRowsDiffused) {
  const int32_t width = 72, height = 14 * 7;
  std::vector<unsigned char> picture(static_cast<size_t>(width) * height);
  const char* kinds = "wgwwwgw";  // each line: shades, or black and white alone
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      picture[static_cast<size_t>(y) * width + x] = kinds[y / 14] == 'g'
                                                        ? static_cast<unsigned char>((x * 5 + y * 9) % 256)
                                                    : (x / 3 + y / 2) % 3 ? 0
                                                                          : 255;
  std::vector<unsigned char> rows = picture;
  Dither one_by_one(width);
  for (int32_t y = 0; y < height; ++y) one_by_one.row(rows.data() + static_cast<size_t>(y) * width);
  FinalGrid grid;
  ASSERT_TRUE(final_grid(width, height, 0, grid));
  CellSource source(picture.data(), static_cast<size_t>(width), width, height, grid,
                    cell_rule(mode_row(InkMode::kDither)));
  CellSource::Work work;
  std::vector<CellBits> made(static_cast<size_t>(source.columns())), expected(made.size());
  for (long line = 0; line < source.lines(); ++line) {
    source.make(line, work, made.data());
    pack_band(rows.data() + static_cast<size_t>(line) * 14 * width, static_cast<size_t>(width), source.columns(),
              expected.data());
    for (size_t c = 0; c < made.size(); ++c)
      ASSERT_TRUE(made[c] == expected[c]) << "line " << line << " (" << kinds[line] << "), column " << c;
  }
}

// A shrunk picture's lines, shared between two workers while it is read, are the lines each
// makes alone, whichever worker takes them and whenever their rows come: shrunk strongly or
// a little, which sum their rows across in different ways.
TEST_F(Conversion, ShrunkLinesSharedWhileReadingAreTheLinesMadeAlone) {
  use_project_glyphs();
  GlyphMasks masks;
  build_glyph_masks(_strip._pixels, static_cast<size_t>(_strip._width), masks);
  const int32_t width = 1999, height = 1401;
  std::vector<unsigned char> picture(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      picture[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>((x / 3 + y / 5) % 7 == 0 ? 255 : 0);
  for (const int32_t columns : {97, 249}) {
    FinalGrid grid;
    ASSERT_TRUE(final_grid(width, height, columns, grid));
    const auto source = [&](const unsigned char* pixels) {
      return std::make_unique<CellSource>(pixels, static_cast<size_t>(width), width, height, grid,
                                          cell_rule(mode_row(InkMode::kDark)));
    };
    const std::unique_ptr<CellSource> alone = source(picture.data());
    ASSERT_TRUE(alone->shrunk());
    CellSource::Work work;
    std::vector<CellBits> cells(static_cast<size_t>(alone->columns()));
    std::vector<unsigned char> being_read(picture.size(), 0);
    LineChoices choices(source(being_read.data()), masks, 0);
    if (processors() >= 3) {
      EXPECT_EQ(choices.workers(), 2) << columns << " columns";
    }
    for (int32_t rows = 0; rows < height;) {
      const int32_t more = std::min<int32_t>(14, height - rows);
      std::memcpy(being_read.data() + static_cast<size_t>(rows) * width,
                  picture.data() + static_cast<size_t>(rows) * width, static_cast<size_t>(more) * width);
      rows += more;
      choices.rows_final(rows);
      std::this_thread::sleep_for(std::chrono::microseconds(50));  // as slowly as a decoder, for the workers to keep up
    }
    for (long line = 0; line < alone->lines(); ++line) {
      alone->make(line, work, cells.data());
      const LineChoices::Choice* found = choices.take(line);
      for (long column = 0; column < alone->columns(); ++column)
        ASSERT_EQ(found[column].code(), choose_char(cells[static_cast<size_t>(column)], masks)._code)
            << columns << " columns: line " << line << ", column " << column;
    }
  }
}

TEST_F(Conversion, ChoicesBegunWithOtherGlyphsAreNotTakenOver) {
  use_project_glyphs();
  Img picture;
  mixed_cells(picture, 100, 60, 5);
  auto screen = use_memory_screen(80, 25);
  screen_init();
  const std::string expected = plain(picture, _strip);
  // Choices made with blank glyphs would turn out as spaces throughout, so taking them over by
  // mistake could not go unnoticed.
  const std::vector<unsigned char> blank_strip(760 * 14, 0);
  GlyphMasks other;
  build_glyph_masks(blank_strip.data(), 760, other);
  // The conversion becomes the owner of the begun choices and has to drop them, since their masks
  // are not those of the strip in homedir; the text must be the plain one for all 6000 cells.
  std::unique_ptr<ASCII_Img> text(Img2Ascii(
      &picture, "in.gif", "out.txt",
      std::make_unique<LineChoices>(picture._pixels, static_cast<size_t>(picture._width), 100, 60, other, 0)));
  EXPECT_EQ(std::string(text->_text, 100 * 60), expected);
}

// The match display of grey shows, once the conversion ends, the last cell that a glyph
// replaced (its pixels from mid-grey on as ink) beside that glyph, as the panels show any mode.
TEST_F(Conversion, TheGreyDisplayShowsTheLastCellAndItsGlyph) {
  use_project_glyphs();
  use_memory_screen(80, 25)->frame_due = true;
  GifPicture shades;  // 8 x 2 cells, darker to the right and down
  shades._width = 64;
  shades._height = 28;
  shades._colors = 256;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 64; ++x) shades._pixels.push_back(static_cast<unsigned char>(255 - (x * 3 + y * 2)));
  std::vector<unsigned char> gif;
  ASSERT_TRUE(encode_gif(shades, gif));
  MemoryStream stream(gif.data(), gif.size());
  Img picture;
  picture.resize(10, 10, 256);
  ConversionRun run;
  run._gif = stream.get();
  run._settings._ink = InkMode::kGrey;
  std::unique_ptr<ASCII_Img> text;
  ASSERT_EQ(run_conversion(run, picture, text), 0);
  long last = -1;  // the last cell a glyph stands for
  for (long i = 0; i < 16; ++i)
    if (text->_text[i] != ' ') last = i;
  ASSERT_GE(last, 0);
  const long line = last / 8, column = last % 8;
  const int code = text->_text[last];
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) {
      // Original from column 8, Replacement from column 32, two screen columns a pixel.
      const int darkness = (x + 8 * static_cast<int>(column)) * 3 + (y + 14 * static_cast<int>(line)) * 2;
      const char cell = darkness >= 128 ? '#' : ' ';
      const char glyph = _strip._pixels[y * _strip._width + (code - 32) * 8 + x] ? '#' : ' ';
      EXPECT_EQ(console_grid().at(8 + 2 * x, 7 + y)._ch, cell) << "cell pixel " << x << ", " << y;
      EXPECT_EQ(console_grid().at(32 + 2 * x, 7 + y)._ch, glyph) << "glyph pixel " << x << ", " << y;
    }
}

TEST(CellBand, PackedAtOnceAsCellByCell) {
  std::mt19937 random(22);
  // The counts lie at, just below and just above multiples of 4 and 8, so that both whole groups
  // of cells and leftovers are packed.
  for (long count : {1L, 3L, 4L, 5L, 8L, 9L, 33L, 100L}) {
    // Adds 0, 8 or 16 pixels of padding to each row. The padding holds random values as well, so
    // reading across the end of a band would change the result.
    const size_t stride = static_cast<size_t>(count) * 8 + random() % 3 * 8;
    std::vector<unsigned char> pixels(stride * 14);
    for (unsigned char& p : pixels) p = random() % 3 == 0 ? static_cast<unsigned char>(random()) : 0;
    std::vector<CellBits> band(static_cast<size_t>(count));
    pack_band(pixels.data(), stride, count, band.data());
    for (long i = 0; i < count; ++i)
      ASSERT_TRUE(band[static_cast<size_t>(i)] == pack_cell(pixels.data() + 8 * i, stride))
          << count << " cells, cell " << i;
  }
}

// Shades: each cell's rows one after the other in 128 bytes, eight cells at a time and the
// rest one by one, the bytes past its 112 zeroes.
TEST(CellBand, CopiedIntoCellsRowAfterRow) {
  std::mt19937 random(24);
  for (long count : {1L, 7L, 8L, 9L, 17L, 33L}) {
    const size_t stride = static_cast<size_t>(count) * 8 + 16;
    std::vector<unsigned char> pixels(stride * 14);
    for (unsigned char& p : pixels) p = static_cast<unsigned char>(random());
    std::vector<unsigned char> cells(static_cast<size_t>(count) * 128, 0xAA);
    copy_band_into_cells(pixels.data(), stride, count, cells.data());
    for (long c = 0; c < count; ++c)
      for (size_t i = 0; i < 128; ++i) {
        const unsigned char expected = i < 112 ? pixels[i / 8 * stride + static_cast<size_t>(c) * 8 + i % 8] : 0;
        ASSERT_EQ(cells[static_cast<size_t>(c) * 128 + i], expected) << count << " cells, cell " << c << ", byte " << i;
      }
  }
}

// Black and white packed as ink, and a single grey anywhere (the last row, the last cells
// past a whole four) refused.
TEST(CellBand, BlackAndWhiteAloneOrRefused) {
  std::mt19937 random(23);
  for (long count : {1L, 3L, 4L, 6L, 33L, 101L})
    for (const int grey_at : {-1, 0, 13, 99}) {  // the grey's place, in rows of 8 x count pixels; -1 none
      const size_t stride = static_cast<size_t>(count) * 8 + 8;
      std::vector<unsigned char> pixels(stride * 14);
      for (unsigned char& p : pixels) p = random() % 3 == 0 ? 255 : 0;
      if (grey_at >= 0) {
        const size_t row = static_cast<size_t>(grey_at) % 14, last = static_cast<size_t>(count) * 8 - 1;
        pixels[row * stride + (grey_at == 13 ? last : std::min(last, static_cast<size_t>(grey_at)))] = 128;
      }
      for (size_t row = 0; row < 14; ++row) pixels[row * stride + stride - 1] = 7;  // past the band: not looked at
      std::vector<CellBits> band(static_cast<size_t>(count));
      ASSERT_EQ(pack_band_of_black_and_white(pixels.data(), stride, count, band.data()), grey_at < 0)
          << count << " cells, grey at " << grey_at;
      if (grey_at >= 0) continue;
      for (long i = 0; i < count; ++i)
        ASSERT_TRUE(band[static_cast<size_t>(i)] == pack_cell(pixels.data() + 8 * i, stride))
            << count << " cells, cell " << i;
    }
}

TEST(CellPicture, RoundsUpToWholeCells) {
  // Exact multiples stay as they are. The largest case goes past 16 bits in both directions: 65535
  // rows are 4681 cells and one row, so 4682 x 14 = 65548.
  const struct {
    int32_t w, h, cell_w, cell_h;
  } cases[] = {{1, 1, 8, 14}, {16, 28, 16, 28}, {17, 29, 24, 42}, {80, 100, 80, 112}, {65535, 65535, 65536, 65548},
               {8, 15, 8, 28}};
  for (const auto& c : cases) {
    int32_t w, h;
    round_to_cells(c.w, c.h, w, h);
    EXPECT_EQ(w, c.cell_w) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.cell_h) << c.w << "x" << c.h;
  }
}

TEST(Progress, PercentOfCellsDone) {
  EXPECT_EQ(progress_percent(0, 25), 0);
  EXPECT_EQ(progress_percent(21, 25), 83) << "the order of the divisions rounds below 84";
  EXPECT_EQ(progress_percent(1, 2), 50);
  // The result may be one below the exact percentage rounded down, but not above it: for 21 of 25
  // the exact value is 84, and 83 or 84 is accepted. While a cell is left to do, 100 must not
  // appear.
  for (long cells : {1L, 3L, 7L, 25L, 99L, 4681L})
    for (long n = 0; n < cells; ++n) {
      const int p = progress_percent(n, cells);
      ASSERT_LT(p, 100) << n << " of " << cells;
      ASSERT_GE(p, 100 * n / cells - 1) << n << " of " << cells;
      ASSERT_LE(p, 100 * n / cells) << n << " of " << cells;
    }
}

}  // namespace
