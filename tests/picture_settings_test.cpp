// The opt-in picture settings: which pixels are ink, and the text's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/ink_plan.h"
#include "convert/listeners.h"
#include "convert/picture/colour_rule.h"
#include "convert/picture/dither.h"
#include "convert/picture/final_grid.h"
#include "convert/picture/pixel_counts.h"
#include "convert/picture/row_scaler.h"
#include "driver/settings.h"
#include "gif/gif.h"
#include "image/img.h"
#include "testing/gif_builder.h"
#include "testing/gif_writer.h"
#include "testing/memory_stream.h"

namespace {

// The variables' values, as read with no option.
TEST(Settings, VariablesUnderstoodAndRefused) {
  const struct {
    const char* ink;
    const char* columns;
    bool understood;
    InkMode mode;
    int32_t width;
    const char* title;
  } cases[] = {
      {nullptr, nullptr, true, InkMode::kIndex, 0, ""},
      {"", "", true, InkMode::kIndex, 0, ""},
      {"index", nullptr, true, InkMode::kIndex, 0, "Ink: index"},
      {"common", nullptr, true, InkMode::kCommon, 0, "Ink: common"},
      {"dark", "120", true, InkMode::kDark, 120, "Ink: dark \xFA 120 columns"},
      {"light", nullptr, true, InkMode::kLight, 0, "Ink: light"},
      {"dither", nullptr, true, InkMode::kDither, 0, "Ink: dither"},
      {nullptr, "1", true, InkMode::kIndex, 1, "1 column"},
      {nullptr, "8192", true, InkMode::kIndex, 8192, "8192 columns"},
      {"light", "0012", true, InkMode::kLight, 12, "Ink: light \xFA 12 columns"},
      {nullptr, "000000001", true, InkMode::kIndex, 1, "1 column"},
      {nullptr, "00000000000000000001", true, InkMode::kIndex, 1, "1 column"},
      {nullptr, "0000", false, InkMode::kIndex, 0, ""},
      {"bogus", nullptr, false, InkMode::kIndex, 0, ""},
      {"DARK", nullptr, false, InkMode::kIndex, 0, ""},
      {"dark ", nullptr, false, InkMode::kIndex, 0, ""},
      {nullptr, "0", false, InkMode::kIndex, 0, ""},
      {nullptr, "-3", false, InkMode::kIndex, 0, ""},
      {nullptr, "12x", false, InkMode::kIndex, 0, ""},
      {nullptr, "8193", false, InkMode::kIndex, 0, ""},
      {nullptr, " 12", false, InkMode::kIndex, 0, ""},
      {nullptr, "99999999999", false, InkMode::kIndex, 0, ""},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.ink ? c.ink : "(unset)") + " / " + (c.columns ? c.columns : "(unset)");
    char* argv[] = {const_cast<char*>("Quilltex"), const_cast<char*>("a.gif"), const_cast<char*>("a.txt")};
    const RunRequest r = read_request(3, argv, [&](const char* name) -> const char* {
      if (std::string(name) == "QuilltexInk") return c.ink;
      if (std::string(name) == "QuilltexColumns") return c.columns;
      return nullptr;
    });
    ASSERT_EQ(r.kind == RunRequest::Kind::kConvert, c.understood) << label;
    if (!c.understood) {
      const bool ink_wrong = c.ink && *c.ink;
      EXPECT_EQ(r.kind, RunRequest::Kind::kBadVariable) << label;
      EXPECT_EQ(r.error, ink_wrong ? "QuilltexInk must be index, common, dark, light, dither or grey"
                                   : "QuilltexColumns must be a whole number from 1 to 8192")
          << label;
      continue;
    }
    EXPECT_EQ(r.settings._ink, c.mode) << label;
    EXPECT_EQ(r.settings._columns, c.width) << label;
    EXPECT_EQ(settings_title(r.in_force), c.title) << label;
  }
}

// The values a row of indices takes under the mode's table.
std::vector<unsigned char> through(const ColourTable& table, const std::vector<unsigned char>& pixels) {
  std::vector<unsigned char> out;
  for (unsigned char p : pixels) out.push_back(table[p]);
  return out;
}

TEST(ColourRule, EachModeOnCraftedPictures) {
  // Index 0 black, 1 white, 2 dark grey (127), 3 mid grey (128 exactly), 4 saturated red.
  const ImgColor palette[] = {{0, 0, 0}, {255, 255, 255}, {127, 127, 127}, {128, 128, 128}, {255, 0, 0}};
  const struct {
    const char* name;
    InkMode mode;
    std::vector<unsigned char> pixels;
    const ImgColor* table;
    long entries;
    int transparent;
    std::vector<unsigned char> values;
  } cases[] = {
      {"index leaves the indices", InkMode::kIndex, {0, 1, 2, 7}, palette, 5, 1, {0, 1, 2, 7}},
      {"common leaves them until they are counted", InkMode::kCommon, {0, 3, 9}, palette, 5, 3, {0, 3, 9}},
      {"dark on a light palette", InkMode::kDark, {0, 1, 2, 3}, palette, 5, -1, {1, 0, 1, 0}},
      {"light", InkMode::kLight, {0, 1, 2, 3}, palette, 5, -1, {0, 1, 0, 1}},
      {"red is dark (luminance 76)", InkMode::kDark, {4}, palette, 5, -1, {1}},
      {"indices beyond the table are black", InkMode::kDark, {1, 5, 200}, palette, 5, -1, {0, 1, 1}},
      {"no table: all black", InkMode::kLight, {0, 1, 255}, nullptr, 0, -1, {0, 0, 0}},
      {"transparent is background (dark)", InkMode::kDark, {0, 0, 1}, palette, 5, 0, {0, 0, 0}},
      {"transparent is background (light)", InkMode::kLight, {1, 1, 0}, palette, 5, 1, {0, 0, 0}},
      {"dither: darkness", InkMode::kDither, {0, 1, 2, 3, 4}, palette, 5, -1, {255, 0, 128, 127, 179}},
      {"dither: transparent is paper", InkMode::kDither, {0, 2}, palette, 5, 0, {0, 128}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(through(colour_table(mode_row(c.mode).value, c.table, c.entries, c.transparent), c.pixels), c.values)
        << c.name;
}

std::vector<unsigned char> dithered(std::vector<unsigned char> darkness, int width) {
  Dither dither(width);
  for (size_t at = 0; at < darkness.size(); at += static_cast<size_t>(width)) dither.row(darkness.data() + at);
  return darkness;
}

TEST(Dither, KeepsShading) {
  // Darkness 191, 127 and 64 (luminance 64, 128, 191) in 60 x 20 bands: the share of ink
  // follows the darkness.
  std::vector<unsigned char> darkness;
  for (int y = 0; y < 20; ++y)
    for (const unsigned char d : {191, 127, 64}) darkness.insert(darkness.end(), 60, d);
  const std::vector<unsigned char> ink = dithered(darkness, 180);
  int share[3] = {};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 180; ++x) share[x / 60] += ink[static_cast<size_t>(y * 180 + x)];
  EXPECT_NEAR(share[0], 1200 * 3 / 4, 60) << "a quarter-light grey is three quarters ink";
  EXPECT_NEAR(share[1], 1200 / 2, 60);
  EXPECT_NEAR(share[2], 1200 / 4, 60);
  // By hand: luminance 64 is black, its error 64 and 7/16 of it (28) to the right: 92, black
  // too; 120 is black, then 120 + 52 = 172 white.
  EXPECT_EQ(dithered({191, 191}, 2), std::vector<unsigned char>({1, 1}));
  EXPECT_EQ(dithered({135, 135}, 2), std::vector<unsigned char>({1, 0}));
  // The row below: a black pixel of luminance 112 passes 5/16 of its error (35) to the pixel
  // under it, so luminance 121 there becomes 156, white; alone it would be black.
  EXPECT_EQ(dithered({143, 134}, 1), std::vector<unsigned char>({1, 0}));
  EXPECT_EQ(dithered({134}, 1), std::vector<unsigned char>({1}));
  // Paper that no error reaches stays as it is.
  EXPECT_EQ(dithered({0, 0, 0, 0}, 2), std::vector<unsigned char>({0, 0, 0, 0}));
}

// Rows made many at once (with the vector instructions where the processor has them, and
// without, and as steps made beforehand, one band or two at a time) are the rows made one by one: every width from one
// pixel, bands of every height, error carried from band to band, and rows of paper or of black and white between
// shades; rows of 32 768 pixels and more too, whose positions 16 bits do not hold.
TEST(Dither, RowsAtOnceAreRowsOneByOne) {
  std::mt19937 random(11);
  for (const int width : {1, 2, 3, 5, 8, 17, 31, 64, 257, 2560, 32700, 32768, 65536}) {
    for (int round = 0; round < (width > 10000 ? 2 : 6); ++round) {
      const int height = 1 + static_cast<int>(random() % 40);
      std::vector<unsigned char> darkness(static_cast<size_t>(width) * height);
      for (int y = 0; y < height; ++y) {
        const unsigned kind = random() % 5;  // shades, paper, black and white, flat grey, ramp
        for (int x = 0; x < width; ++x) {
          unsigned char& d = darkness[static_cast<size_t>(y) * width + x];
          d = kind == 0   ? static_cast<unsigned char>(random())
              : kind == 1 ? 0
              : kind == 2 ? (random() % 2 ? 255 : 0)
              : kind == 3 ? 128
                          : static_cast<unsigned char>(x * 255 / width);
        }
      }
      const std::vector<unsigned char> expected = dithered(darkness, width);
      // Told which rows are of black and white alone, those left as they are keep 255 for ink.
      // Made as rows, with the vector instructions or without, or as steps made first (as
      // bands filled on any thread are) where the processor has them, a band at a time or
      // two bands together.
      enum Way { kVector, kPlain, kSteps, kTwoSteps };
      for (const bool told : {false, true})
        for (const Way way : {kVector, kPlain, kSteps, kTwoSteps}) {
          std::vector<unsigned char> made = darkness;
          Dither dither(width);
          Dither::Steps steps, more_steps;
          const bool as_steps = way == kSteps || way == kTwoSteps;
          for (int y = 0; y < height;) {
            const int band = std::min(height - y, 1 + static_cast<int>(random() % 15));
            unsigned char* rows = made.data() + static_cast<size_t>(y) * width;
            const auto stride = static_cast<size_t>(width);
            const uint32_t plain = told || as_steps ? Dither::plain_rows(rows, stride, width, band) : 0;
            const int next = std::min(height - y - band, 1 + static_cast<int>(random() % 15));
            unsigned char* more_rows = rows + static_cast<size_t>(band) * stride;
            if (way == kTwoSteps && next > 0 && Dither::make_steps(rows, stride, width, band, steps) &&
                Dither::make_steps(more_rows, stride, width, next, more_steps)) {
              dither.diffuse_two(steps, plain, more_steps, Dither::plain_rows(more_rows, stride, width, next));
              Dither::put_ink(steps, rows, stride, width);
              Dither::put_ink(more_steps, more_rows, stride, width);
              y += next;
            } else if (as_steps && Dither::make_steps(rows, stride, width, band, steps)) {
              dither.diffuse(steps, plain);
              Dither::put_ink(steps, rows, stride, width);
            } else if (way == kPlain) {
              dither.rows_plain(rows, stride, band, plain);
            } else {
              dither.rows(rows, stride, band, plain);
            }
            y += band;
          }
          if (told || as_steps)
            for (unsigned char& d : made) d = d != 0;
          ASSERT_EQ(made, expected) << "width " << width << ", height " << height
                                    << (way == kPlain      ? ", plain"
                                        : way == kSteps    ? ", as steps"
                                        : way == kTwoSteps ? ", as steps two bands at a time"
                                                           : "")
                                    << (told ? ", plain rows told" : "");
        }
    }
  }
}

TEST(InkRule, TransparentIndexOfTheLastControlBlockBeforeTheImage) {
  const Bytes transparent_5 = extension(0xF9, {0x01, 0, 0, 5});
  const Bytes transparent_9 = extension(0xF9, {0x01, 0, 0, 9});
  const Bytes none_declared = extension(0xF9, {0x00, 0, 0, 7});
  const Bytes comment = extension(0xFE, {'h', 'i'});
  const struct {
    const char* name;
    std::vector<Bytes> before;
    int transparent;
  } cases[] = {
      {"no control block", {comment}, -1},
      {"one", {transparent_5}, 5},
      {"a later one replaces an earlier one", {transparent_5, comment, transparent_9}, 9},
      {"a later one without transparency", {transparent_5, none_declared}, -1},
      {"flag clear", {none_declared}, -1},
  };
  for (const auto& c : cases) {
    GifFile f;
    f.width = f.height = 1;
    f.global_table_entries = 16;
    for (const Bytes& b : c.before) f.before_image.insert(f.before_image.end(), b.begin(), b.end());
    f.image_data = literal_stream(2, {1}).image_data();
    const Bytes bytes = f.bytes();
    MemoryStream stream(bytes.data(), bytes.size());
    Img img;
    GifImageStart start;
    ASSERT_EQ(read_GIF_First_Image(&img, stream.get(), &start), 0) << c.name;
    EXPECT_EQ(start._transparent, c.transparent) << c.name;
    EXPECT_EQ(start._entries, 16) << c.name;
  }
}

// The out pixels of a scaling, made a band at a time and one by one.
std::vector<unsigned char> scaled(const std::vector<unsigned char>& pixels, int width, int height, int columns,
                                  bool shades, int& out_width, int& out_height) {
  FinalGrid grid;
  EXPECT_TRUE(final_grid(width, height, columns, grid));
  out_width = grid._width;
  out_height = grid._height;
  if (!grid._scaled) return pixels;
  RowScaler scaler(pixels.data(), static_cast<size_t>(width), width, height, grid._width, grid._height, shades);
  std::vector<unsigned char> out(static_cast<size_t>(grid._width) * grid._height);
  RowScaler::Scratch scratch;
  for (int32_t y = 0; y < grid._height; y += 5)
    scaler.make(y, std::min(5, grid._height - y), out.data() + static_cast<size_t>(y) * grid._width,
                static_cast<size_t>(grid._width), scratch);
  for (int32_t y = 0; y < grid._height; ++y)
    for (int32_t x = 0; x < grid._width; ++x)
      EXPECT_EQ(scaler.pixel(x, y), out[static_cast<size_t>(y) * grid._width + x]) << x << "," << y;
  return out;
}

TEST(Scale, ToTheColumnsChosen) {
  // A 16 x 28 picture: its left half ink.
  std::vector<unsigned char> left_half(16 * 28);
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 8; ++x) left_half[y * 16 + x] = 3;
  const struct {
    const char* name;
    int width, height;
    std::vector<unsigned char> pixels;
    int columns;
    int out_width, out_height;
    std::vector<unsigned char> out;  // empty: not checked pixel by pixel
  } cases[] = {
      {"already that wide: untouched", 16, 28, left_half, 2, 16, 28, left_half},
      {"halving a doubled picture", 16, 28, left_half, 1, 8, 14, {}},
      {"the line count rounds halves up", 17, 3, std::vector<unsigned char>(51, 1), 1, 8, 1, {}},
      {"never below one row", 800, 1, std::vector<unsigned char>(800, 1), 1, 8, 1, {}},
      {"enlarging a tiny picture", 2, 1, {5, 0}, 1, 8, 4, {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0,
                                                           1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}},
      {"enlarging one row to three", 3, 1, {1, 0, 0}, 1, 8, 3, {}},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    const std::vector<unsigned char> out = scaled(c.pixels, c.width, c.height, c.columns, false, w, h);
    EXPECT_EQ(w, c.out_width) << c.name;
    EXPECT_EQ(h, c.out_height) << c.name;
    if (!c.out.empty()) {
      EXPECT_EQ(out, c.out) << c.name;
    }
  }
  int w, h;
  // Halving: every 2 x 2 block of the left half is all ink, of the right half none.
  const std::vector<unsigned char> halved = scaled(left_half, 16, 28, 1, false, w, h);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(halved[static_cast<size_t>(y * 8 + x)], x < 4 ? 1 : 0) << x << "," << y;
  // 17 x 3 to 8 wide: 3 * 8 / 17 = 1.41 rows, rounded to 1; 2 * 3 * 8 + 17 over 34 = 1.
  EXPECT_EQ(scaled_height(17, 3, 1), 1);
  EXPECT_EQ(scaled_height(16, 3, 1), 2) << "1.5 rows round up";
  EXPECT_EQ(scaled_height(65535, 65535, 8192), 65536);
  EXPECT_EQ(scaled_height(1, 65535, 8192), 65535LL * 65536);
  // Shrinking: a pixel is ink from half of its area on. 24 -> 8 shrinks by three: one ink
  // pixel of three is a third, two of three are two thirds.
  std::vector<unsigned char> third(72, 0);
  for (int y = 0; y < 3; ++y) third[y * 24 + 0] = third[y * 24 + 3] = third[y * 24 + 4] = 1;
  const std::vector<unsigned char> thirds = scaled(third, 24, 3, 1, false, w, h);
  ASSERT_EQ(h, 1);
  EXPECT_EQ(thirds[0], 0);
  EXPECT_EQ(thirds[1], 1);
  // Every other column ink: each halved pixel is exactly half covered, so ink.
  std::vector<unsigned char> stripes(16 * 28);
  for (size_t i = 0; i < stripes.size(); i += 2) stripes[i] = 1;
  EXPECT_EQ(scaled(stripes, 16, 28, 1, false, w, h), std::vector<unsigned char>(8 * 14, 1));
  // Shrunk a little, 32 -> 24 wide: with every fourth column ink, the middle out pixel of each
  // three covers half an ink column and half a paper one, exactly half, so ink.
  std::vector<unsigned char> fourths(32 * 28, 0);
  for (size_t i = 2; i < fourths.size(); i += 4) fourths[i] = 1;
  const std::vector<unsigned char> slight = scaled(fourths, 32, 28, 3, false, w, h);
  ASSERT_EQ(w, 24);
  for (int x = 0; x < 24; ++x) EXPECT_EQ(slight[static_cast<size_t>(x)], x % 3 == 1) << x;
  // Shades are averaged, halves rounded up: (10 + 21) / 2 = 15.5 -> 16; grown, the pixel under
  // the centre.
  std::vector<unsigned char> greys(16 * 28);
  for (size_t i = 0; i < greys.size(); ++i) greys[i] = i % 2 ? 21 : 10;
  EXPECT_EQ(scaled(greys, 16, 28, 1, true, w, h), std::vector<unsigned char>(8 * 14, 16));
  EXPECT_EQ(scaled({200, 7}, 2, 1, 1, true, w, h)[3], 200);
  EXPECT_EQ(scaled({200, 7}, 2, 1, 1, true, w, h)[4], 7);
  FinalGrid too_tall;
  EXPECT_FALSE(final_grid(1, 65535, 8192, too_tall)) << "4.3 billion rows cannot be held";
}

// A file cut short leaves zeroed pixels that never arrived: paper, whatever the paper's
// value, when the picture is shrunk or grown. Every pixel that came is paper (3) here, so
// every out pixel must be.
TEST(Scale, PixelsThatNeverArrivedArePaper) {
  const int32_t width = 24, height = 28;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height, 0);
  std::vector<int32_t> arrived(static_cast<size_t>(height), width);
  for (int32_t y = 9; y < height; ++y) arrived[static_cast<size_t>(y)] = y == 9 ? 5 : 0;  // cut in row 9
  for (int32_t y = 0; y < height; ++y) std::fill_n(pixels.begin() + y * width, arrived[static_cast<size_t>(y)], 3);
  Paper paper;
  paper._background = paper._transparent = 3;
  const struct {
    const char* name;
    int32_t out_width, out_height;
  } cases[] = {{"shrunk by three", 8, 9}, {"shrunk a little", 23, 27}, {"grown", 40, 47}};
  for (const auto& c : cases) {
    RowScaler scaler(pixels.data(), static_cast<size_t>(width), width, height, c.out_width, c.out_height, false, paper,
                     &arrived);
    std::vector<unsigned char> out(static_cast<size_t>(c.out_width) * c.out_height, 9);
    RowScaler::Scratch scratch;
    for (int32_t y = 0; y < c.out_height; y += 4)
      scaler.make(y, std::min(4, c.out_height - y), out.data() + static_cast<size_t>(y) * c.out_width,
                  static_cast<size_t>(c.out_width), scratch);
    EXPECT_EQ(out, std::vector<unsigned char>(out.size(), 0)) << c.name;
    for (int32_t y = 0; y < c.out_height; ++y)
      for (int32_t x = 0; x < c.out_width; ++x) EXPECT_EQ(scaler.pixel(x, y), 0) << c.name << " " << x << "," << y;
  }
}

// Shades of a picture of over 8.4 million pixels: 255 times its area passes 2^31, so the sums
// are carried wider. Its first rows, shrunk a little, against the one-pixel rule.
TEST(Scale, ShadesOfAPictureTooLargeFor32BitAreas) {
  const int32_t width = 4104, height = 2100, out_width = 4000, out_height = 2047, rows = 30;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height);
  uint32_t seed = 1;
  for (auto& p : pixels) p = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
  RowScaler scaler(pixels.data(), static_cast<size_t>(width), width, height, out_width, out_height, true);
  std::vector<unsigned char> out(static_cast<size_t>(out_width) * rows);
  RowScaler::Scratch scratch;
  scaler.make(0, rows, out.data(), static_cast<size_t>(out_width), scratch);
  int wrong = 0;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < out_width; ++x) wrong += out[static_cast<size_t>(y) * out_width + x] != scaler.pixel(x, y);
  EXPECT_EQ(wrong, 0);
}

// Narrower by any amount and shorter or taller, ink and shades, made in bands of 14 rows as
// the conversion makes them: every out pixel the one-pixel rule's. A picture row that covers
// three out rows or more (taller cells, with --cell-ratio) reaches all of them.
TEST(Scale, EveryShrinkAsTheOnePixelRule) {
  const struct {
    const char* name;
    int32_t width, height, out_width, out_height;
    int32_t cut_row;  // a row that came only in part (its first third), or -1
  } cases[] = {
      {"a little narrower and shorter", 1000, 60, 936, 56, -1},
      {"a little narrower, wide", 4100, 30, 3848, 28, 17},
      {"a little narrower, a little taller", 200, 30, 192, 33, -1},
      {"a little narrower, over three times as tall", 160, 40, 152, 133, -1},
      {"nearly halved", 1023, 50, 520, 26, 3},
      {"halved", 256, 28, 128, 14, -1},
      {"narrower by three", 300, 42, 100, 14, -1},
      {"one picture row", 130, 1, 72, 14, -1},
  };
  for (const bool shades : {false, true})
    for (const auto& c : cases) {
      std::vector<unsigned char> pixels(static_cast<size_t>(c.width) * c.height);
      std::mt19937 random(static_cast<unsigned>(c.width + c.height));
      for (unsigned char& p : pixels) p = static_cast<unsigned char>(shades ? random() : random() % 4);
      std::vector<int32_t> arrived(static_cast<size_t>(c.height), c.width);
      if (c.cut_row >= 0) arrived[static_cast<size_t>(c.cut_row)] = c.width / 3;
      Paper paper;  // not 0: the pixels past a cut must be taken as paper, not as zeros
      paper._background = 3;
      paper._transparent = 2;
      RowScaler scaler(pixels.data(), static_cast<size_t>(c.width), c.width, c.height, c.out_width, c.out_height,
                       shades, paper, &arrived);
      const int32_t lines = (c.out_height + kCellHeight - 1) / kCellHeight;
      std::vector<unsigned char> out(static_cast<size_t>(c.out_width) * lines * kCellHeight);
      RowScaler::Scratch scratch;
      for (int32_t line = 0; line < lines; ++line)
        scaler.make(line * kCellHeight, kCellHeight, out.data() + static_cast<size_t>(line) * kCellHeight * c.out_width,
                    static_cast<size_t>(c.out_width), scratch);
      int wrong = 0, first_wrong = -1;
      for (int32_t y = 0; y < lines * kCellHeight; ++y)
        for (int32_t x = 0; x < c.out_width; ++x)
          if (out[static_cast<size_t>(y) * c.out_width + x] != scaler.pixel(x, y)) {
            if (wrong++ == 0) first_wrong = y * c.out_width + x;
          }
      EXPECT_EQ(wrong, 0) << c.name << (shades ? ", shades" : ", ink") << ": first at " << first_wrong % c.out_width
                          << "," << first_wrong / c.out_width;
    }
}

}  // namespace

// The pixels that arrived, counted by as many threads as the picture is large: every row
// once, whatever the parts, and of a row cut short only what came.
TEST(PixelCounts, EveryArrivedPixelOnce) {
  const struct {
    const char* name;
    size_t width, height;
    bool flat;  // runs of one value, counted sixteen at once, between busy stretches
  } cases[] = {{"small: counted here", 37, 11, false},
               {"large: counted in parts", 1031, 4099, false},
               {"one tall column", 1, 3000001, false},
               {"flat areas", 1031, 411, true}};
  for (const auto& c : cases) {
    std::vector<unsigned char> pixels(c.width * c.height);
    std::mt19937 random(static_cast<unsigned>(c.height));
    for (unsigned char& p : pixels) p = static_cast<unsigned char>(random() % 7 == 0 ? random() : random() % 3);
    if (c.flat)
      for (size_t i = 0; i < pixels.size(); ++i)
        if (i % 300 < 200) pixels[i] = static_cast<unsigned char>(i / 300 % 5);
    std::vector<int32_t> arrived(c.height, static_cast<int32_t>(c.width));
    arrived[c.height / 3] = static_cast<int32_t>(c.width / 2);            // a row cut short
    for (size_t y = c.height * 2 / 3; y < c.height; ++y) arrived[y] = 0;  // rows that never came
    PixelCounts expected;
    for (size_t y = 0; y < c.height; ++y)
      for (size_t x = 0; x < static_cast<size_t>(arrived[y]); ++x) {
        ++expected.of_value[pixels[y * c.width + x]];
        ++expected.total;
      }
    const PixelCounts counted = count_arrived(pixels.data(), c.width, arrived);
    EXPECT_EQ(counted.total, expected.total) << c.name;
    EXPECT_EQ(counted.of_value, expected.of_value) << c.name;
  }
}

// Counted while the picture is read, rows told final as a decoder tells them (the last told
// may be cut short): what count_arrived counts once it is read, whether the counter has
// reached what it was told or is still counting when the reading ends.
TEST(PixelCounts, CountedWhileReadingAsOnceRead) {
  const size_t width = 613, height = 2001, whole_rows = 1500;
  std::vector<unsigned char> pixels(width * height);
  std::mt19937 random(9);
  for (unsigned char& p : pixels) p = static_cast<unsigned char>(random() % 5 == 0 ? random() : random() % 3);
  std::vector<int32_t> arrived(height, 0);
  for (size_t y = 0; y < whole_rows; ++y) arrived[y] = static_cast<int32_t>(width);
  arrived[whole_rows] = static_cast<int32_t>(width / 3);  // where the data ended
  const PixelCounts expected = count_arrived(pixels.data(), width, arrived);
  for (const bool caught_up : {true, false})
    for (const size_t step : {size_t{0}, size_t{1}, size_t{64}, whole_rows + 1}) {
      RowCounter counter(pixels.data(), width, width);
      for (size_t told = step; step && told <= whole_rows + 1; told += step) {
        counter.rows_final(told);
        if (told % 128 == 0 && caught_up) std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      if (caught_up) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // time to reach what it was told
      const PixelCounts counted = counter.finish(arrived);
      const std::string label = "told every " + std::to_string(step) + (caught_up ? "" : ", still counting");
      EXPECT_EQ(counted.total, expected.total) << label;
      EXPECT_EQ(counted.of_value, expected.of_value) << label;
    }
}

// The reading ends while the counter is in the middle of rows (each of its turns here takes
// milliseconds, and it had time to begin one): those rows are counted once.
TEST(PixelCounts, RowsBeingCountedWhenTheReadingEndsAreCountedOnce) {
  const size_t width = size_t{1} << 15, height = 200;
  std::vector<unsigned char> pixels(width * height);
  std::mt19937 random(4);
  for (unsigned char& p : pixels) p = static_cast<unsigned char>(random());
  const std::vector<int32_t> arrived(height, static_cast<int32_t>(width));
  const PixelCounts expected = count_arrived(pixels.data(), width, arrived);
  RowCounter counter(pixels.data(), width, width);
  counter.rows_final(height);
  std::this_thread::sleep_for(std::chrono::microseconds(300));
  const PixelCounts counted = counter.finish(arrived);
  EXPECT_EQ(counted.total, expected.total);
  EXPECT_EQ(counted.of_value, expected.of_value);
}

// Counted as the decoder reads the picture, an interlaced one in the order its rows arrive
// and then moved to their places: every pixel that arrived, once, whole or cut short.
TEST(PixelCounts, CountedAsThePictureArrivesInAnyOrderAsOnceRead) {
  GifPicture p;
  p._width = 1000;
  p._height = 701;
  p._colors = 256;
  std::mt19937 random(5);
  for (int y = 0; y < p._height; ++y)
    for (int x = 0; x < p._width; ++x)  // flat runs, counted sixteen at once, and noise between
      p._pixels.push_back(static_cast<unsigned char>(x % 200 < 120 ? (y / 50) * 17 % 256 : random() % 256));
  for (const bool interlaced : {false, true}) {
    p._interlaced = interlaced;
    std::vector<unsigned char> gif;
    ASSERT_TRUE(encode_gif(p, gif));
    for (const size_t cut : {size_t{0}, gif.size() * 3 / 4}) {
      const std::vector<unsigned char> bytes(gif.begin(),
                                             cut ? gif.begin() + static_cast<std::ptrdiff_t>(cut) : gif.end());
      MemoryStream stream(bytes.data(), bytes.size());
      GifImageStart start;
      ASSERT_EQ(read_GIF_Image_Start(&start, stream.get()), 0);
      Img picture;
      CountingListener counting(p._width, p._height);
      ASSERT_EQ(read_GIF_Image_Data(&picture, stream.get(), &start, 1, 1, nullptr, &counting), 0);
      const PixelCounts counted = counting.take(picture, start._arrived);
      const PixelCounts expected = count_arrived(picture._pixels, static_cast<size_t>(picture._width), start._arrived);
      const std::string label = std::string(interlaced ? "interlaced" : "in order") + (cut ? ", cut short" : "");
      EXPECT_GT(expected.total, cut ? 0 : p._pixels.size() - 1) << label;
      EXPECT_EQ(counted.total, expected.total) << label;
      EXPECT_EQ(counted.of_value, expected.of_value) << label;
    }
  }
}
