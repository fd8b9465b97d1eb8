// The choice of a character for a cell of shades.
#include "convert/match/shade_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "convert/ink_plan.h"
#include "convert/match/cell_match.h"
#include "convert/match/cell_tones.h"
#include "convert/match/line_choices.h"
#include "convert/match/shade_cache.h"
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

// A line one pixel wide, in black and white, lies where few glyphs have a stroke: it still
// shows, as a glyph of a stroke the same way (no blob, no paper).
// A cell's tones as its table gives them, by whichever path the processor takes: every
// darkness, the table's either half, and zeroes after the cell's pixels whatever followed
// them.
TEST(CellTones, AreTheTables) {
  std::mt19937 random(17);
  std::vector<ToneTable> tables(3);
  for (int d = 0; d < 256; ++d) {
    tables[0][static_cast<size_t>(d)] = static_cast<unsigned char>(d);
    tables[1][static_cast<size_t>(d)] = static_cast<unsigned char>(random());
    tables[2][static_cast<size_t>(d)] = static_cast<unsigned char>(std::clamp((d - 7) * 255 / 200, 0, 255));
  }
  for (const ToneTable& tones : tables)
    for (int round = 0; round < 200; ++round) {
      alignas(32) unsigned char cell[kShadeCellBytes], out[kShadeCellBytes];
      for (int p = 0; p < kShadeCellBytes; ++p)
        cell[p] = static_cast<unsigned char>(round < 2 ? (p + 128 * round) % 256 : random());
      std::memset(out, 0xA5, sizeof out);
      tone_cell(cell, tones, out);
      for (int p = 0; p < kShadeCellBytes; ++p)
        ASSERT_EQ(out[p], p < kCellPixels ? tones[cell[p]] : 0) << "pixel " << p << ", darkness " << int{cell[p]};
    }
}

TEST_F(ShadeMatch, ThinLinesShow) {
  for (const bool across : {false, true})
    for (int at = 0; at < (across ? kCellHeight : kCellWidth); ++at) {
      unsigned char cell[kShadeCellBytes] = {};
      for (int p = 0; p < kCellPixels; ++p)
        if ((across ? p / kCellWidth : p % kCellWidth) == at) cell[p] = 255;
      const int code = choose_shade_fast(cell, _shades);
      const std::string line = (across ? "a line across at row " : "a line down at column ") + std::to_string(at);
      EXPECT_EQ(choose_shade(cell, _shades), code) << line;
      EXPECT_EQ(choose_shade_bits(pack_cell(cell, kCellWidth), _shades), code) << line;
      EXPECT_NE(code, ' ') << line;
      EXPECT_LT(_shades._ink_pixels[code - kFirstChar], _shades._darkest / 2) << line << ": '" << char(code) << "'";
    }
}

// The vector path scores only a shortlist of glyphs: cells of every kind get the choice that
// scoring every glyph makes, among them near ties (two glyphs' shapes mixed, one glyph's
// shape faint on a grey) and cells the coarse patterns hold well (ramps) or badly (noise,
// black and white).
TEST_F(ShadeMatch, TheVectorPathMakesThePlainChoice) {
  ASSERT_TRUE(_shades._shortlist._usable) << "the vector path would be the plain one";
  std::mt19937 random(6);
  const auto any = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  enum Kind { kNoise, kRamp, kOneGlyph, kTwoGlyphs, kBlackAndWhite };
  unsigned char before[kShadeCellBytes] = {};
  int plain_before = ' ';
  for (const Kind kind : {kNoise, kRamp, kOneGlyph, kTwoGlyphs, kBlackAndWhite})
    for (int i = 0; i < 3000; ++i) {
      unsigned char cell[kShadeCellBytes] = {};
      const int base = any(256), spread = any(256), g = any(kGlyphCount), h = any(kGlyphCount);
      const int across = any(81) - 40, down = any(41) - 20;
      for (int p = 0; p < kCellPixels; ++p) {
        const bool in_g = cell_pixel(_masks._glyph[g], p % kCellWidth, p / kCellWidth),
                   in_h = cell_pixel(_masks._glyph[h], p % kCellWidth, p / kCellWidth);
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
          case kBlackAndWhite:
            value = any(256) < spread ? 255 : 0;
            break;
        }
        cell[p] = static_cast<unsigned char>(std::clamp(value, 0, 255));
      }
      const int plain = choose_shade(cell, _shades);
      ASSERT_EQ(choose_shade_fast(cell, _shades), plain) << "kind " << kind << ", cell " << i;
      if (kind == kBlackAndWhite) {
        ASSERT_EQ(choose_shade_bits(pack_cell(cell, kCellWidth), _shades), plain) << "as ink, cell " << i;
      }
      // Side by side with the cell before (of any kind, paper at first), each its own choice.
      int two[2];
      choose_two_shades_fast(before, cell, _shades, two);
      ASSERT_EQ(two[0], plain_before) << "the first of two, kind " << kind << ", cell " << i;
      ASSERT_EQ(two[1], plain) << "the second of two, kind " << kind << ", cell " << i;
      std::memcpy(before, cell, sizeof cell);
      plain_before = plain;
    }
}

// Through the cache, two at a time and toned, each cell gets its own choice: where cells
// seldom repeat (noise, which the cache then stops looking up), where they do again (a
// few cells over and over, which it looks up again), and noise once more.
TEST_F(ShadeMatch, ThroughTheCacheEachCellIsItsOwnChoiceWhetherCellsRepeatOrNot) {
  ToneTable tones;
  for (int d = 0; d < 256; ++d)
    tones[static_cast<size_t>(d)] = static_cast<unsigned char>(std::clamp((d - 20) * 255 / 180, 0, 255));
  std::mt19937 random(23);
  const auto noise = [&](unsigned char* cell) {
    for (int p = 0; p < kCellPixels; ++p) cell[p] = static_cast<unsigned char>(random());
  };
  std::vector<std::vector<unsigned char>> few(6, std::vector<unsigned char>(kShadeCellBytes, 0));
  for (auto& cell : few) noise(cell.data());
  ShadeCache cache(256);
  for (const char* stretch : {"noise", "repeats", "noise again"})
    for (int pair = 0; pair < 600; ++pair) {
      alignas(32) unsigned char cells[2][kShadeCellBytes] = {};
      for (int k = 0; k < 2; ++k)
        if (std::string(stretch) == "repeats")
          std::memcpy(cells[k], few[random() % few.size()].data(), kShadeCellBytes);
        else
          noise(cells[k]);
      int codes[2];
      cache.choose_two(cells[0], cells[1], &tones, _shades, codes);
      for (int k = 0; k < 2; ++k) {
        alignas(32) unsigned char toned[kShadeCellBytes];
        tone_cell(cells[k], tones, toned);
        ASSERT_EQ(codes[k], choose_shade(toned, _shades)) << stretch << ", pair " << pair << ", cell " << k;
      }
    }
}

// A glyph file may hold glyphs of any ink, up to every pixel: the sums of black and white's
// vector path still fit, and it makes the plain choice for cells of any share of ink.
TEST(ShadeMatchOfAnyGlyphs, BlackAndWhiteOfFullGlyphsMakesThePlainChoice) {
  std::vector<unsigned char> strip(static_cast<size_t>(kGlyphCount) * kCellWidth * kCellHeight);
  const size_t stride = static_cast<size_t>(kGlyphCount) * kCellWidth;
  std::mt19937 random(8);
  for (int g = 0; g < kGlyphCount; ++g)
    for (int p = 0; p < kCellPixels; ++p)  // a third full, the rest dense
      strip[(p / kCellWidth) * stride + g * kCellWidth + p % kCellWidth] = g % 3 == 0 || random() % 8 != 0;
  GlyphMasks masks;
  build_glyph_masks(strip.data(), stride, masks);
  static ShadeMasks shades;  // large: not on the stack
  build_shade_masks(masks, shades);
  for (int inked = 1; inked <= kCellPixels; ++inked)
    for (int i = 0; i < 20; ++i) {
      unsigned char cell[kShadeCellBytes] = {};
      for (int p = 0; p < inked; ++p) cell[p] = 255;
      std::shuffle(cell, cell + kCellPixels, random);
      ASSERT_EQ(choose_shade_fast(cell, shades), choose_shade(cell, shades)) << inked << " pixels of ink";
    }
}

// The cell most like a glyph's own seen ink is where the part of it the coarse patterns leave
// out lines up with the glyph's: there the bound on that part is all but reached, and a range
// cut short shows. Every glyph's exact standing for each such cell lies within its range,
// both the floats' and AVX-512's in whole numbers.
TEST_F(ShadeMatch, EveryGlyphStandsWithinItsRange) {
  if (!has_avx2() || !has_fma())
    GTEST_SKIP() << "no AVX2 and FMA here (or a build of the plain paths): the ranges are not used";
  ASSERT_TRUE(_shades._shortlist._usable);
  const auto compress = static_cast<long double>(_shades._compress);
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
      GlyphRanges ranges[2];
      glyph_ranges_avx2_fma(wide, _shades._shortlist, ranges[0]);
      const bool whole = has_avx512_dot() && _shades._shortlist._whole_usable;
      if (whole) glyph_ranges_avx512(wide, _shades._shortlist, ranges[1]);
      for (int h = 0; h < kGlyphCount; ++h) {
        int64_t dot = 0;
        for (int p = 0; p < kCellPixels; ++p) dot += int64_t{_shades._seen[h][p]} * wide[p];
        const long double standing = dot - 255.0L * kCellPixels * _shades._seen_weight[h] / (2 * compress);
        for (int way = 0; way < (whole ? 2 : 1); ++way) {
          ASSERT_GE(standing, ranges[way]._worst[h]) << "glyph " << h << " for glyph " << g << "'s shape, way " << way;
          ASSERT_LE(standing, ranges[way]._best[h]) << "glyph " << h << " for glyph " << g << "'s shape, way " << way;
        }
      }
    }
}

// A wedge of 16 flat greys from white to black keeps its steps apart and in order: paper for
// white alone, a light grey still some ink, and black the inkiest glyphs.
TEST_F(ShadeMatch, AWedgeOfGreysKeepsItsSteps) {
  std::vector<int> inks;
  std::string steps;
  for (int step = 0; step < 16; ++step) {
    unsigned char cell[kShadeCellBytes] = {};
    for (int p = 0; p < kCellPixels; ++p) cell[p] = static_cast<unsigned char>(17 * step);
    const int code = choose_shade_fast(cell, _shades);
    steps += static_cast<char>(code);
    inks.push_back(_shades._ink_pixels[code - kFirstChar]);
  }
  EXPECT_EQ(steps[0], ' ') << steps;
  EXPECT_GT(inks[1], 0) << steps;
  EXPECT_TRUE(std::is_sorted(inks.begin(), inks.end())) << steps;
  EXPECT_GE(std::set<int>(inks.begin(), inks.end()).size(), 14u) << steps;
  EXPECT_GE(inks[15], _shades._darkest - 2) << steps;
  EXPECT_GT(inks[8], _shades._darkest / 4) << "a mid grey is neither paper nor the darkest glyph: " << steps;
  EXPECT_LT(inks[8], _shades._darkest * 3 / 4) << steps;
}

// A picture of shades read already is shared among several threads: each cell gets the
// choice it gets alone, at the picture's own size and shrunk.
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
      if (alone.make_shades(line, work, cells.data(), bits.data()))  // black and white: as shades too
        for (long column = 0; column < alone.columns(); ++column)
          for (int p = 0; p < kCellPixels; ++p)
            cells[column * kShadeCellBytes + p] = cell_pixel(bits[column], p % kCellWidth, p / kCellWidth) ? 255 : 0;
      const LineChoices::Choice* found = choices.take(line);
      for (long column = 0; column < alone.columns(); ++column) {
        const int expected = choose_shade(cells.data() + column * kShadeCellBytes, _shades);
        ASSERT_EQ(found[column].code(), expected) << columns << " columns, line " << line << ", column " << column;
      }
    }
  }
}

}  // namespace
