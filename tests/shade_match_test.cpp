// The choice of a character for a cell of shades.
#include "convert/match/shade_match.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "convert/ink_plan.h"
#include "convert/match/cell_match.h"
#include "convert/match/line_choices.h"
#include "convert/picture/cell_source.h"
#include "convert/picture/final_grid.h"
#include "image/img.h"
#include "platform/cpu_features.h"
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

// The vector path scores only a shortlist of glyphs: cells of every kind get the choice that
// scoring every glyph makes, among them near ties (two glyphs' shapes mixed, one glyph's
// shape faint on a grey) and cells the coarse patterns hold well (ramps) or badly (noise).
TEST_F(ShadeMatch, TheVectorPathMakesThePlainChoice) {
  ASSERT_TRUE(_shades._shortlist._usable) << "the vector path would be the plain one";
  std::mt19937 random(6);
  const auto any = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  enum Kind { kNoise, kRamp, kOneGlyph, kTwoGlyphs };
  for (const Kind kind : {kNoise, kRamp, kOneGlyph, kTwoGlyphs})
    for (int i = 0; i < 3000; ++i) {
      unsigned char cell[kShadeCellBytes] = {};
      const int base = any(256), spread = any(256), g = any(kGlyphCount), h = any(kGlyphCount);
      const int across = any(81) - 40, down = any(41) - 20;
      for (int p = 0; p < kCellPixels; ++p) {
        const bool in_g = _shades._ink[g][p] != 0, in_h = _shades._ink[h][p] != 0;
        int value = 0;
        switch (kind) {
          case kNoise:
            value = base + any(spread + 1) - spread / 2;
            break;
          case kRamp:
            value = base + across * (p % kCellWidth - 4) / 4 + down * (p / kCellWidth - 7) / 4;
            break;
          case kOneGlyph:
            value = in_g ? base : spread;
            break;
          case kTwoGlyphs:
            value = (in_g ? base : 0) + (in_h ? base + any(5) - 2 : 0);
            break;
        }
        cell[p] = static_cast<unsigned char>(std::clamp(value, 0, 255));
      }
      ASSERT_EQ(choose_shade_fast(cell, _shades), choose_shade(cell, _shades)) << "kind " << kind << ", cell " << i;
    }
}

// The cell most like a glyph's own seen ink is where the part of it the coarse patterns leave
// out lines up with the glyph's: there the bound on that part is all but reached, and a range
// cut short shows. Every glyph's exact standing for each such cell lies within its range.
TEST_F(ShadeMatch, EveryGlyphStandsWithinItsRange) {
  if (!has_avx2() || !has_fma())
    GTEST_SKIP() << "no AVX2 and FMA here (or a build of the plain paths): the ranges are not used";
  ASSERT_TRUE(_shades._shortlist._usable);
  const long double compress = _shades._darkest * 5 / 6;
  struct Shape {
    int paper, sign;  // the cell's darkness where the glyph has no seen ink, and which way it goes
  };
  for (int g = 0; g < kGlyphCount; ++g)
    for (const Shape shape : {Shape{0, 1}, Shape{255, -1}, Shape{128, 1}, Shape{128, -1}}) {
      int most = 1;
      for (int p = 0; p < kCellPixels; ++p) most = std::max<int>(most, _shades._seen[g][p]);
      const int room = shape.paper == 128 ? 127 : 255;
      alignas(32) uint16_t wide[kShadeCellBytes] = {};
      for (int p = 0; p < kCellPixels; ++p)
        wide[p] = static_cast<uint16_t>(shape.paper + shape.sign * (_shades._seen[g][p] * room + most / 2) / most);
      GlyphRanges ranges;
      glyph_ranges_avx2_fma(wide, _shades._shortlist, ranges);
      for (int h = 0; h < kGlyphCount; ++h) {
        int64_t dot = 0;
        for (int p = 0; p < kCellPixels; ++p) dot += int64_t{_shades._seen[h][p]} * wide[p];
        const long double standing = dot - 255.0L * kCellPixels * _shades._seen_weight[h] / (2 * compress);
        ASSERT_GE(standing, ranges._worst[h]) << "glyph " << h << " for glyph " << g << "'s shape";
        ASSERT_LE(standing, ranges._best[h]) << "glyph " << h << " for glyph " << g << "'s shape";
      }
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

// A picture of shades read already is shared among several threads: each cell gets the
// choice it gets alone, black and white ones by the designed rule, at the picture's own size
// and shrunk.
TEST_F(ShadeMatch, ManyThreadsMakeTheChoicesOfOne) {
  const int32_t width = 1024, height = 14 * 65;  // whole cells, as the grid at its own size reads
  std::vector<unsigned char> picture(static_cast<size_t>(width) * height);
  std::mt19937 random(7);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Smooth shading, noise, and a band of pure black and white.
      const int shade = y < height / 3       ? (x + y) % 256
                        : y < 2 * height / 3 ? static_cast<int>(random() % 256)
                                             : (x / 3 + y / 5) % 2 * 255;
      picture[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>(shade);
    }
  for (const int32_t columns : {0, 100}) {
    FinalGrid grid;
    ASSERT_TRUE(final_grid(width, height, columns, grid));
    auto make_source = [&] {
      return std::make_unique<CellSource>(picture.data(), static_cast<size_t>(width), width, height, grid,
                                          cell_rule(mode_row(InkMode::kGrey)));
    };
    LineChoices choices(make_source(), _masks, height);
    if (std::thread::hardware_concurrency() >= 3) {
      EXPECT_GT(choices.workers(), 1) << columns << " columns";
    }
    const std::unique_ptr<CellSource> source = make_source();
    CellSource& alone = *source;
    CellSource::Work work;
    std::vector<unsigned char> cells(static_cast<size_t>(alone.columns()) * kShadeCellBytes);
    std::vector<CellBits> bits(static_cast<size_t>(alone.columns()));
    for (long line = 0; line < alone.lines(); ++line) {
      const bool ink = alone.make_shades(line, work, cells.data(), bits.data());
      const LineChoices::Choice* found = choices.take(line);
      for (long column = 0; column < alone.columns(); ++column) {
        const int expected = ink ? choose_char(bits[static_cast<size_t>(column)], _masks)._code
                                 : choose_shade(cells.data() + column * kShadeCellBytes, _shades);
        ASSERT_EQ(found[column].code(), expected) << columns << " columns, line " << line << ", column " << column;
      }
    }
  }
}

}  // namespace
