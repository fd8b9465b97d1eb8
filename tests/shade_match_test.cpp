// The choice of a character for a cell of shades.
#include "convert/match/shade_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert/match/cell_match.h"
#include "image/img.h"
#include "tests/test_support.h"

namespace {

class ShadeMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(_strip.load((source_dir() + "/data/Quilltex.dat").c_str()), 0);
    build_glyph_masks(_strip._pixels, static_cast<size_t>(_strip._width), _masks);
    build_shade_masks(_masks, _shades);
  }
  Img _strip;
  GlyphMasks _masks;
  ShadeMasks _shades;
};

TEST_F(ShadeMatch, BlackAndWhiteCellsAreMatchedAsDesigned) {
  std::mt19937 random(5);
  for (int i = 0; i < 5000; ++i) {
    unsigned char cell[kShadeCellBytes] = {};
    CellBits bits;
    const unsigned density = random() % 101;
    for (int p = 0; p < kCellPixels; ++p)
      if (random() % 100 < density) {
        cell[p] = 255;
        (p < 64 ? bits._lo : bits._hi) |= 1ULL << (p % 64);
      }
    ASSERT_EQ(choose_shade_fast(cell, _shades), choose_char(bits, _masks)._code) << "cell " << i;
  }
}

TEST_F(ShadeMatch, TheVectorPathMakesThePlainChoice) {
  std::mt19937 random(6);
  for (int i = 0; i < 5000; ++i) {
    unsigned char cell[kShadeCellBytes] = {};
    const int base = static_cast<int>(random() % 256), spread = static_cast<int>(random() % 256);
    for (int p = 0; p < kCellPixels; ++p)
      cell[p] =
          static_cast<unsigned char>(std::clamp(base + static_cast<int>(random() % (spread + 1)) - spread / 2, 0, 255));
    ASSERT_EQ(choose_shade_fast(cell, _shades), choose_shade(cell, _shades)) << "cell " << i;
  }
}

// A flat grey is shown by a glyph of about as much ink as it is dark, within what glyphs can
// show: no less ink for a darker grey, paper for white.
TEST_F(ShadeMatch, FlatGreysByTheirDarkness) {
  int last_ink = -1, ink_at_40 = 0;
  for (const int darkness : {0, 40, 80, 120, 160, 200, 255}) {
    unsigned char cell[kShadeCellBytes] = {};
    for (int p = 0; p < kCellPixels; ++p) cell[p] = static_cast<unsigned char>(darkness);
    const int code = choose_shade_fast(cell, _shades);
    const int ink = _shades._ink_pixels[code - kFirstChar];
    if (darkness == 0) {
      EXPECT_EQ(code, ' ');
    } else {
      EXPECT_GE(ink, last_ink) << "darkness " << darkness << ": '" << static_cast<char>(code) << "'";
    }
    if (darkness == 40) ink_at_40 = ink;
    if (darkness == 255) {
      EXPECT_GT(ink, 2 * ink_at_40) << "black is darker than a light grey";
    }
    if (darkness == 120) {
      EXPECT_GT(ink, _shades._darkest / 4) << "a mid grey is neither paper nor the darkest glyph";
      EXPECT_LT(ink, _shades._darkest * 3 / 4);
    }
    last_ink = ink;
  }
}

}  // namespace
