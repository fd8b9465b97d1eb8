/*
 * Turns palette indices into text with plain loops, one pixel at a time. plain_values makes ink
 * flags or darkness of the indices, plain_scale fits them to 8 pixels per character, and
 * plain_dither makes ink of darkness at the final size. plain_text takes ink and matches each 8 by
 * 14 cell against the glyph strip, while plain_grey_text keeps the darkness and hands each cell to
 * choose_shade. plain_img2ascii starts from a finished Img and shares match_cell with plain_text,
 * adding the display calls. Pixel buffers run row by row, with 0 as paper.
 */
#include "tests/plain_convert.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "convert/aimg.h"
#include "convert/img2asci.h"
#include "convert/match/shade_match.h"
#include "image/img.h"
#include "platform/cp437.h"
#include "screen/display.h"

namespace {

// One cell as the matching rule reads: every glyph from 32 to 126, every pixel; the
// display is called for each improvement that is not an exact match, when show is true.
int match_cell(const Img& picture, long line, long column, const Img& strip, bool show) {
  // Indexed [x][y], column first, as dump_matrices gets them. Rows 14 and 15 are not written and
  // stay 0.
  char cell[8][16] = {}, glyph[8][16] = {};
  int best_char = 32, best_agreement = 0;
  for (int c = 32; c <= 126; ++c) {
    int ink = 0, agree = 0, disagree = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 8; ++x) {
        const int p = picture._pixels[(14 * line + y) * picture._width + 8 * column + x] != 0;
        ink += p;
        // The glyphs stand side by side in the strip, 8 pixels each from code 32 on: 'A' (65)
        // starts at x = 264.
        const int g = strip._pixels[y * strip._width + (c - 32) * 8 + x] != 0;
        cell[x][y] = static_cast<char>(p);
        glyph[x][y] = static_cast<char>(g);
        if (p == g)
          ++agree;
        else
          ++disagree;
      }
    // The ink is the same for each glyph, so a blank cell leaves in the first pass, before any
    // display and whatever the strip holds.
    if (ink == 0) return ' ';
    // Strictly greater, so of glyphs that agree equally the lowest code stays. Agreement counts
    // paper as well as ink, out of 112 pixels.
    if (agree > best_agreement) {
      best_agreement = agree;
      best_char = c;
      if (disagree == 0) return best_char;
      if (show) dump_matrices(cell, glyph);
    }
  }
  return best_char;
}

}  // namespace

int plain_cell_char(const Img& picture, long line, long column, const Img& strip) {
  return match_cell(picture, line, column, strip, false);
}

ASCII_Img* plain_img2ascii(const Img& picture, const char* gif_name, const char* text_name, const Img& strip) {
  // Division drops a partial cell at the right or bottom; plain_text pads its picture beforehand
  // for that reason.
  const long columns = picture._width / 8, lines = picture._height / 14, cells = columns * lines;
  // The caller takes over this object.
  auto* text = new ASCII_Img(columns, lines);
  const std::string shown_gif = user_text_for_display(gif_name, locale_is_utf8());
  const std::string shown_text = user_text_for_display(text_name, locale_is_utf8());
  for (long line = 0; line < lines; ++line)
    for (long column = 0; column < columns; ++column) {
      set_status1f("Converting \"%s\" to \"%s\" (l:%3ld, c:%3ld)", shown_gif.c_str(), shown_text.c_str(), line, column);
      const long n = line * columns + column;
      // The first cell is set apart because n divides. With 200 cells, n = 50 gives 100 / (200 /
      // 50) = 25, and the last cell, n = 199, gives 99.
      set_progress(n == 0 ? 0 : static_cast<int>(100.0L / (static_cast<long double>(cells) / n)));
      text->_text[line * columns + column] = static_cast<char>(match_cell(picture, line, column, strip, true));
    }
  return text;
}

namespace {

// Levels over a list of darknesses: the least one with over 1 % of the list at or below it
// and the greatest with over 1 % at or above, drawn apart a step on each side until they
// span half the range, then stretched to 0 and 255.
std::vector<int> plain_levels(std::vector<int> darkness, double light_share, double dark_share) {
  std::sort(darkness.begin(), darkness.end());
  // A level needs strictly more values than the cut: of 250 values at a share of 0.01 the cut is
  // 2.5, so the third lightest sets lo.
  const double cut = light_share * static_cast<double>(darkness.size());
  const double dark_cut = dark_share * static_cast<double>(darkness.size());
  // An empty list leaves these as they are, and the widening below ends at lo 63, hi 192. A list
  // of nothing but 100 ends at 36 and 164, one of nothing but 0 at 0 and 128, so pure paper stays
  // paper.
  int lo = 255, hi = 0;
  for (int d = 0; d <= 255; ++d)
    if (static_cast<double>(std::upper_bound(darkness.begin(), darkness.end(), d) - darkness.begin()) > cut) {
      lo = d;
      break;
    }
  for (int d = 255; d >= 0; --d)
    if (static_cast<double>(darkness.end() - std::lower_bound(darkness.begin(), darkness.end(), d)) > dark_cut) {
      hi = d;
      break;
    }
  while ((hi - lo) * 2 < 255 && (lo > 0 || hi < 255)) lo = std::max(0, lo - 1), hi = std::min(255, hi + 1);
  std::vector<int> tone(256);
  // With lo 36 and hi 164, darkness 100 becomes 64 * 255 / 128 = 127, and whatever lies outside
  // the levels is clamped.
  for (int d = 0; d < 256; ++d) tone[d] = hi <= lo ? d : std::clamp((d - lo) * 255 / (hi - lo), 0, 255);
  return tone;
}

}  // namespace

std::vector<unsigned char> plain_values(const std::vector<unsigned char>& pixels, int width, int height, InkMode mode,
                                        const GiflibColours& colours) {
  (void)width, (void)height;
  std::vector<unsigned char> values(pixels.size());
  if (mode == InkMode::kIndex) {
    // Here the index itself decides; neither the colour table nor the transparent index is looked
    // at.
    for (size_t i = 0; i < pixels.size(); ++i) values[i] = pixels[i] != 0;
    return values;
  }
  auto luminance = [&](int index) {
    // An index beyond the table counts as black, which plain_grey_text repeats for an empty
    // palette.
    if (index >= static_cast<int>(colours.table.size())) return 0;
    const auto& c = colours.table[static_cast<size_t>(index)];
    return (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;
  };
  // Ordered by index, so of equally frequent colours the lowest index is the common one.
  // Transparent pixels are counted too: where they lead, every other pixel becomes ink.
  std::map<int, long> counts;
  for (unsigned char p : pixels) ++counts[p];
  int common = 0;
  long most = -1;
  for (const auto& [index, count] : counts)
    if (count > most) most = count, common = index;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const int index = pixels[i];
    // Skipped pixels keep the 0 that values was filled with, in each of the modes handled here.
    if (index == colours.transparent) continue;
    switch (mode) {
      case InkMode::kCommon:
        values[i] = index != common;
        break;
      case InkMode::kDark:
        values[i] = luminance(index) < 128;
        break;
      case InkMode::kLight:
        values[i] = luminance(index) >= 128;
        break;
      default:
        values[i] = static_cast<unsigned char>(255 - luminance(index));
    }
  }
  if (mode == InkMode::kDither) {  // the palette's levels, each colour once
    std::vector<int> darkness;
    // The table is measured, not the pixels, so a colour's frequency has no effect. Below 100
    // colours the cut is under one, and the lightest and darkest entries set the levels before
    // widening.
    for (int index = 0; index < static_cast<int>(colours.table.size()); ++index)
      if (index != colours.transparent) darkness.push_back(255 - luminance(index));
    const std::vector<int> tone = plain_levels(darkness, 0.01, 0.01);
    for (size_t i = 0; i < pixels.size(); ++i)
      if (pixels[i] != colours.transparent) values[i] = static_cast<unsigned char>(tone[values[i]]);
  }
  return values;
}

// The error rows have one spare row below and a spare column on each side, pixel x being kept at x
// + 1, so the spreading needs no edge tests. What lands in the spare places is never read.
std::vector<unsigned char> plain_dither(const std::vector<unsigned char>& darkness, int width, int height) {
  // The error of every pixel, spread over the whole picture at once.
  std::vector<std::vector<int>> error(static_cast<size_t>(height) + 1,
                                      std::vector<int>(static_cast<size_t>(width) + 2));
  std::vector<unsigned char> ink(darkness.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const int value = 255 - darkness[i] + error[y][x + 1];
      ink[i] = value < 128;
      // Darkness 100 without earlier error gives value 155: paper, e = -100. The neighbours get
      // -43, -18, -31 and -6; each division truncates towards zero, so the remaining -2 is lost.
      const int e = value - (value < 128 ? 0 : 255);
      error[y][x + 2] += e * 7 / 16;
      error[y + 1][x] += e * 3 / 16;
      error[y + 1][x + 1] += e * 5 / 16;
      error[y + 1][x + 2] += e * 1 / 16;
    }
  return ink;
}

std::vector<unsigned char> plain_ink(const std::vector<unsigned char>& pixels, int width, int height, InkMode mode,
                                     const GiflibColours& colours) {
  const std::vector<unsigned char> values = plain_values(pixels, width, height, mode, colours);
  return mode == InkMode::kDither ? plain_dither(values, width, height) : values;
}

std::vector<unsigned char> plain_grid_ink(const std::vector<unsigned char>& pixels, int width, int height, InkMode mode,
                                          const GiflibColours& colours, int columns, int& out_width, int& out_height) {
  // Set first because plain_scale, which overwrites them, is skipped when columns is 0.
  out_width = width, out_height = height;
  std::vector<unsigned char> values = plain_values(pixels, width, height, mode, colours);
  if (columns > 0)
    values = plain_scale(values, width, height, columns, out_width, out_height, mode == InkMode::kDither);
  // Dithering follows scaling, so the averaged shades become dots of the final grid and no dots
  // are averaged.
  return mode == InkMode::kDither ? plain_dither(values, out_width, out_height) : values;
}

std::vector<unsigned char> plain_scale(const std::vector<unsigned char>& ink, int width, int height, int columns,
                                       int& out_width, int& out_height, bool shades) {
  out_width = 8 * columns;
  // The early return copies the values untouched, so even without shades they are not reduced to 0
  // and 1.
  if (out_width == width) {
    out_height = height;
    return ink;
  }
  const long long target = out_width;
  // Needs a width above 0. Width 16 and height 3 brought to 8 wide give (48 + 16) / 32 = 2, the
  // exact 1.5 rounded up.
  out_height = static_cast<int>(std::max(1LL, (2LL * height * target + width) / (2LL * width)));
  std::vector<unsigned char> out(static_cast<size_t>(out_width) * out_height);
  const long long w = width, h = height, tw = out_width, th = out_height;
  for (long long ty = 0; ty < th; ++ty)
    for (long long tx = 0; tx < tw; ++tx) {
      unsigned char& pixel = out[static_cast<size_t>(ty * tw + tx)];
      // Width alone decides between enlarging and shrinking. From 4 to 8 wide, target pixel 3
      // reads source pixel 7 * 4 / 16 = 1.
      if (tw > w) {  // the source pixel under the centre
        const long long sx = (2 * tx + 1) * w / (2 * tw), sy = (2 * ty + 1) * h / (2 * th);
        const unsigned char v = ink[static_cast<size_t>(sy * w + sx)];
        pixel = shades ? v : v != 0;
        continue;
      }
      // In units of 1 / tw of a source pixel across and 1 / th down, the target pixel is
      // [tx * w, (tx + 1) * w) x [ty * h, (ty + 1) * h): its area w * h.
      long long covered = 0;
      for (long long sy = ty * h / th; sy < ((ty + 1) * h + th - 1) / th; ++sy) {
        const long long down = std::min((ty + 1) * h, (sy + 1) * th) - std::max(ty * h, sy * th);
        if (down <= 0) continue;
        for (long long sx = tx * w / tw; sx < ((tx + 1) * w + tw - 1) / tw; ++sx) {
          // From 12 to 8 wide, target pixel 1 spans [12, 24) and overlaps source pixels 1 and 2 by
          // 4 and 8, together w. The weights of a target pixel therefore add up to w * h, the
          // divisor below.
          const long long across = std::min((tx + 1) * w, (sx + 1) * tw) - std::max(tx * w, sx * tw);
          const unsigned char v = ink[static_cast<size_t>(sy * w + sx)];
          if (across > 0) covered += (shades ? v : v != 0) * across * down;
        }
      }
      pixel = shades ? static_cast<unsigned char>((covered + w * h / 2) / (w * h)) : 2 * covered >= w * h;
    }
  return out;
}

std::vector<unsigned char> plain_text(const std::vector<unsigned char>& ink, int width, int height, const Img& strip) {
  Img picture;
  // Rounded up to whole cells, 9 wide becoming 16. The loop below writes only the source area, so
  // the margin is paper only if resize leaves it 0.
  picture.resize((width + 7) / 8 * 8, (height + 13) / 14 * 14, 256);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture._pixels[y * picture._width + x] = ink[static_cast<size_t>(y) * width + x];
  std::vector<unsigned char> text;
  for (long line = 0; line < picture._height / 14; ++line) {
    for (long column = 0; column < picture._width / 8; ++column)
      text.push_back(static_cast<unsigned char>(plain_cell_char(picture, line, column, strip)));
    text.push_back('\r');
    text.push_back('\n');
  }
  return text;
}

std::vector<unsigned char> plain_grey_text(const std::vector<unsigned char>& pixels, int width, int height,
                                           const GiflibColours& colours, int columns, const Img& strip) {
  const std::vector<unsigned char> darkness = plain_values(pixels, width, height, InkMode::kGrey, colours);
  bool palette_of_black_and_white = true;
  // At least one round, so an empty table is judged as the single black that plain_values makes of
  // it. Entries count whether or not a pixel uses them.
  for (size_t index = 0; index < std::max<size_t>(colours.table.size(), 1); ++index) {
    if (static_cast<int>(index) == colours.transparent) continue;
    const auto& c = index < colours.table.size() ? colours.table[index] : std::array<unsigned char, 3>{0, 0, 0};
    const int d = 255 - (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;
    palette_of_black_and_white &= d == 0 || d == 255;
  }
  std::vector<int> tone(256);
  for (int d = 0; d < 256; ++d) tone[d] = d;
  // Taken from the source pixels before scaling, frequency included and transparent ones as 0. A
  // black and white palette keeps the identity, so greys made by averaging pass unchanged.
  if (!palette_of_black_and_white) tone = plain_levels(std::vector<int>(darkness.begin(), darkness.end()), 0.03, 0.01);
  int w = width, h = height;
  const std::vector<unsigned char> grid =
      columns > 0 ? plain_scale(darkness, width, height, columns, w, h, true) : darkness;
  const long cell_columns = (w + 7) / 8, lines = (h + 13) / 14;
  const auto at = [&](long x, long y) -> int { return x < w && y < h ? grid[static_cast<size_t>(y * w + x)] : 0; };

  GlyphMasks masks;
  build_glyph_masks(strip._pixels, static_cast<size_t>(strip._width), masks);
  static ShadeMasks shades;  // large: not on the stack
  // Refilled in each call from the strip given; as shades is shared between calls, they must not
  // overlap.
  build_shade_masks(masks, shades);
  std::vector<unsigned char> text;
  for (long line = 0; line < lines; ++line) {
    for (long column = 0; column < cell_columns; ++column) {
      unsigned char cell[kShadeCellBytes] = {};
      for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x)
          cell[y * 8 + x] = static_cast<unsigned char>(tone[at(8 * column + x, 14 * line + y)]);
      text.push_back(static_cast<unsigned char>(choose_shade(cell, shades)));
    }
    text.push_back('\r');
    text.push_back('\n');
  }
  return text;
}
