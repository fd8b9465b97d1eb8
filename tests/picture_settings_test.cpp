// The opt-in picture settings: which pixels are ink, and the text's width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/ink_rule.h"
#include "convert/scale.h"
#include "driver/settings.h"
#include "gif/gif.h"
#include "image/img.h"
#include "testing/gif_builder.h"
#include "testing/memory_stream.h"

namespace {

TEST(Settings, ValuesUnderstoodAndRefused) {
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
    PictureSettings s;
    std::string error;
    ASSERT_EQ(parse_settings(c.ink, c.columns, s, error), c.understood) << label;
    if (!c.understood) {
      const bool ink_wrong = c.ink && *c.ink;
      EXPECT_EQ(error, ink_wrong ? "QuilltexInk must be index, common, dark, light or dither"
                                 : "QuilltexColumns must be a whole number from 1 to 8192")
          << label;
      continue;
    }
    EXPECT_EQ(s._ink, c.mode) << label;
    EXPECT_EQ(s._columns, c.width) << label;
    EXPECT_EQ(settings_title(c.ink, c.columns, s), c.title) << label;
  }
}

void fill(Img& img, int width, int height, const std::vector<unsigned char>& pixels) {
  img.resize(width, height, 256);
  std::copy(pixels.begin(), pixels.end(), img._pixels);
}

std::vector<unsigned char> pixels_of(const Img& img) { return {img._pixels, img._pixels + img.pixel_count()}; }

TEST(InkRule, EachModeOnCraftedPictures) {
  // Index 0 black, 1 white, 2 dark grey (127), 3 mid grey (128 exactly), 4 saturated red.
  const _GIF_ColorEntry palette[] = {{0, 0, 0}, {255, 255, 255}, {127, 127, 127}, {128, 128, 128}, {255, 0, 0}};
  const struct {
    const char* name;
    InkMode mode;
    std::vector<unsigned char> pixels;
    const _GIF_ColorEntry* table;
    long entries;
    int transparent;
    std::vector<unsigned char> ink;
  } cases[] = {
      {"index leaves the indices", InkMode::kIndex, {0, 1, 2, 7}, palette, 5, 1, {0, 1, 2, 7}},
      {"common: index 0 the background", InkMode::kCommon, {0, 0, 5, 9}, palette, 5, -1, {0, 0, 1, 1}},
      {"common: the most frequent index", InkMode::kCommon, {3, 1, 3, 0}, palette, 5, -1, {0, 1, 0, 1}},
      {"common: a tie goes to the lowest", InkMode::kCommon, {6, 2, 2, 6}, palette, 5, -1, {1, 0, 0, 1}},
      {"dark on a light palette", InkMode::kDark, {0, 1, 2, 3}, palette, 5, -1, {1, 0, 1, 0}},
      {"light", InkMode::kLight, {0, 1, 2, 3}, palette, 5, -1, {0, 1, 0, 1}},
      {"red is dark (luminance 76)", InkMode::kDark, {4}, palette, 5, -1, {1}},
      {"indices beyond the table are black", InkMode::kDark, {1, 5, 200}, palette, 5, -1, {0, 1, 1}},
      {"no table: all black", InkMode::kLight, {0, 1, 255}, nullptr, 0, -1, {0, 0, 0}},
      {"transparent is background (dark)", InkMode::kDark, {0, 0, 1}, palette, 5, 0, {0, 0, 0}},
      {"transparent is background (common)", InkMode::kCommon, {1, 1, 2}, palette, 5, 2, {0, 0, 0}},
      {"transparent is background (light)", InkMode::kLight, {1, 1, 0}, palette, 5, 1, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Img img;
    fill(img, static_cast<int>(c.pixels.size()), 1, c.pixels);
    apply_ink_rule(img, c.mode, c.table, c.entries, c.transparent);
    EXPECT_EQ(pixels_of(img), c.ink) << c.name;
  }
}

TEST(InkRule, DitherKeepsShading) {
  // Mid greys of 64, 128 and 191 in 60 x 20 bands: the share of ink follows the darkness.
  const _GIF_ColorEntry greys[] = {{64, 64, 64}, {128, 128, 128}, {191, 191, 191}, {0, 0, 0}};
  std::vector<unsigned char> pixels;
  for (int y = 0; y < 20; ++y)
    for (int band = 0; band < 3; ++band) pixels.insert(pixels.end(), 60, static_cast<unsigned char>(band));
  Img img;
  fill(img, 180, 20, pixels);
  apply_ink_rule(img, InkMode::kDither, greys, 4, -1);
  int ink[3] = {};
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 180; ++x) ink[x / 60] += img._pixels[y * 180 + x];
  EXPECT_NEAR(ink[0], 1200 * 3 / 4, 60) << "a quarter-light grey is three quarters ink";
  EXPECT_NEAR(ink[1], 1200 / 2, 60);
  EXPECT_NEAR(ink[2], 1200 / 4, 60);
  // The first row as the rule spreads it, by hand: 64 is black (error 64, 28 to the
  // right), 92 black (error 92 + ...), and so on; a 2 x 1 picture shows the right-hand push.
  Img two;
  fill(two, 2, 1, {0, 0});
  apply_ink_rule(two, InkMode::kDither, greys, 4, -1);
  EXPECT_EQ(pixels_of(two), std::vector<unsigned char>({1, 1})) << "64, then 64 + 28 = 92: both black";
  const _GIF_ColorEntry near_mid[] = {{120, 120, 120}};
  Img pair;
  fill(pair, 2, 1, {0, 0});
  apply_ink_rule(pair, InkMode::kDither, near_mid, 1, -1);
  EXPECT_EQ(pixels_of(pair), std::vector<unsigned char>({1, 0})) << "120 black, then 120 + 52 = 172 white";
  Img with_hole;
  fill(with_hole, 3, 1, {0, 3, 0});
  apply_ink_rule(with_hole, InkMode::kDither, near_mid, 1, 3);
  EXPECT_EQ(pixels_of(with_hole), std::vector<unsigned char>({1, 0, 1})) << "a transparent pixel passes no error on";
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
    delete[] start._table;
  }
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
    Img img;
    fill(img, c.width, c.height, c.pixels);
    ASSERT_TRUE(scale_to_columns(img, c.columns)) << c.name;
    EXPECT_EQ(img._width, c.out_width) << c.name;
    EXPECT_EQ(img._height, c.out_height) << c.name;
    if (!c.out.empty()) {
      EXPECT_EQ(pixels_of(img), c.out) << c.name;
    }
  }
  // Halving: every 2 x 2 block of the left half is all ink, of the right half none.
  Img halved;
  fill(halved, 16, 28, left_half);
  ASSERT_TRUE(scale_to_columns(halved, 1));
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(halved._pixels[y * 8 + x], x < 4 ? 1 : 0) << x << "," << y;
  // 17 x 3 to 8 wide: 3 * 8 / 17 = 1.41 rows, rounded to 1; 2 * 3 * 8 + 17 over 34 = 1.
  EXPECT_EQ(scaled_height(17, 3, 1), 1);
  EXPECT_EQ(scaled_height(16, 3, 1), 2) << "1.5 rows round up";
  EXPECT_EQ(scaled_height(65535, 65535, 8192), 65536);
  EXPECT_EQ(scaled_height(1, 65535, 8192), 65535LL * 65536);
  // Shrinking: a pixel is ink from half of its area on. 3 -> 8 enlarges; 24 -> 8 shrinks
  // by three: one ink pixel of three is a third, two of three are two thirds.
  Img third;
  fill(third, 24, 3, std::vector<unsigned char>(72, 0));
  for (int y = 0; y < 3; ++y) {
    third._pixels[y * 24 + 0] = 1;                              // target 0: 1 of 3 columns
    third._pixels[y * 24 + 3] = third._pixels[y * 24 + 4] = 1;  // target 1: 2 of 3
  }
  ASSERT_TRUE(scale_to_columns(third, 1));
  ASSERT_EQ(third._height, 1);
  EXPECT_EQ(third._pixels[0], 0);
  EXPECT_EQ(third._pixels[1], 1);
  // Every other column ink: each halved pixel is exactly half covered, so ink.
  std::vector<unsigned char> stripes(16 * 28);
  for (size_t i = 0; i < stripes.size(); i += 2) stripes[i] = 1;
  Img striped;
  fill(striped, 16, 28, stripes);
  ASSERT_TRUE(scale_to_columns(striped, 1));
  EXPECT_EQ(pixels_of(striped), std::vector<unsigned char>(8 * 14, 1));
  Img huge_claim;
  fill(huge_claim, 1, 1, {1});
  huge_claim.resize(1, 65535, 256);
  EXPECT_FALSE(scale_to_columns(huge_claim, 8192)) << "4.3 billion rows cannot be held";
  EXPECT_EQ(huge_claim._width, 1) << "and the picture stays as it was";
}

}  // namespace
