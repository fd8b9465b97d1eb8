#include "tests/plain_convert.h"

#include "convert/aimg.h"
#include "convert/img2asci.h"
#include "image/img.h"
#include "screen/display.h"

namespace {

// One cell as the matching rule reads: every glyph from 32 to 126, every pixel; the
// display is called for each improvement that is not an exact match, when show is true.
int match_cell(const Img& picture, long line, long column, const Img& strip, bool show) {
  char cell[8][16] = {}, glyph[8][16] = {};
  int best_char = 32, best_agreement = 0;
  for (int c = 32; c <= 126; ++c) {
    int ink = 0, agree = 0, disagree = 0;
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 8; ++x) {
        const int p = picture._pixels[(14 * line + y) * picture._width + 8 * column + x] != 0;
        ink += p;
        const int g = strip._pixels[y * strip._width + (c - 32) * 8 + x] != 0;
        cell[x][y] = static_cast<char>(p);
        glyph[x][y] = static_cast<char>(g);
        if (p == g)
          ++agree;
        else
          ++disagree;
      }
    if (ink == 0) return ' ';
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
  const long columns = picture._width / 8, lines = picture._height / 14, cells = columns * lines;
  auto* text = new ASCII_Img(columns, lines);
  for (long line = 0; line < lines; ++line)
    for (long column = 0; column < columns; ++column) {
      set_status1f("Converting \"%s\" to \"%s\" (l:%3ld, c:%3ld)", gif_name, text_name, line, column);
      const long n = line * columns + column;
      set_progress(n == 0 ? 0 : static_cast<int>(100.0L / (static_cast<long double>(cells) / n)));
      text->_text[line * columns + column] = static_cast<char>(match_cell(picture, line, column, strip, true));
    }
  return text;
}
