#include "convert/img2asci.h"

#include <string>
#include <vector>

#include "convert/aimg.h"
#include "convert/cell_band.h"
#include "convert/cell_match.h"
#include "convert/cimg.h"
#include "convert/glyph_path.h"
#include "image/img.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "screen/display.h"

int progress_percent(long n, long cells) {
  if (n == 0) return 0;
  return static_cast<int>(100.0L / (static_cast<long double>(cells) / static_cast<long double>(n)));
}

namespace {

// The display shows only what a user can see: the per-cell drawing is done when a frame is
// due and once at the end. What is shown at any moment equals what drawing every cell's
// status and every improvement would show at that point.
class LiveDisplay {
 public:
  // The names are shown as the user wrote them, as far as code page 437 can show them.
  LiveDisplay(const char* gif_name, const char* text_name, long cells, const GlyphMasks& masks)
      : _gif_name(user_text_for_display(gif_name, locale_is_utf8())),
        _text_name(user_text_for_display(text_name, locale_is_utf8())),
        _cells(cells),
        _masks(masks) {}

  // Whether a frame is due is asked every 32nd cell: reading the clock for every cell cost
  // more than matching a simple one, and 32 cells take microseconds.
  void before_cell(long line, long column, long n) {
    if ((n & 31) == 0 && ScreenFrameDue()) show(line, column, n);
  }
  void shown_improvement(const CellBits& cell, int glyph, long n) {
    _cell = cell;
    _glyph = glyph;
    _glyph_cell = n;
    _panels_drawn = false;
  }
  void finish(long line, long column, long n) {
    if (_cells > 0) show(line, column, n);
  }

 private:
  void show(long line, long column, long n) {
    if (ScreenSizeChanged()) {
      refresh_screen();
      _panels_drawn = false;
    }
    // An improvement of an earlier cell was drawn before this cell's status, one of this
    // cell after it: where the panels overlap the status lines, the order shows.
    if (_glyph_cell < n) draw_panels();
    set_status1f("Converting \"%s\" to \"%s\" (l:%3ld, c:%3ld)", _gif_name.c_str(), _text_name.c_str(), line, column);
    set_progress(progress_percent(n, _cells));
    draw_panels();
    ScreenPresentIfDue();
  }

  void draw_panels() {
    if (_glyph < 0 || _panels_drawn) return;
    char cell[8][16], glyph[8][16];
    unpack_cell(_cell, cell);
    unpack_cell(_masks._glyph[_glyph], glyph);
    dump_matrices(cell, glyph);
    _panels_drawn = true;
  }

  std::string _gif_name;
  std::string _text_name;
  long _cells;
  const GlyphMasks& _masks;
  CellBits _cell;
  int _glyph = -1;
  long _glyph_cell = -1;  // the cell whose match showed the glyph
  bool _panels_drawn = false;
};

}  // namespace

ASCII_Img* Img2Ascii(Img* img, const char* gif_name, const char* text_name) {
  const long columns = img->_width / kCellWidth;
  const long lines = img->_height / kCellHeight;
  const long cells = lines * columns;
  auto* text = new ASCII_Img(columns, lines);

  const std::string path = glyph_file_path();
  CharImg::Initialize(path.c_str(), kFirstChar, kLastChar, kCellWidth, kCellHeight);
  const GlyphMasks& masks = CharImg::__masks;

  LiveDisplay display(gif_name, text_name, cells, masks);
  ChoiceCache choices(cells);
  const auto stride = static_cast<size_t>(img->_width);
  std::vector<CellBits> band(static_cast<size_t>(columns));
  for (long line = 0; line < lines; ++line) {
    const unsigned char* row = img->_pixels + static_cast<size_t>(line) * kCellHeight * stride;
    pack_band(row, stride, columns, band.data());
    char* out = text->_text + static_cast<size_t>(line) * static_cast<size_t>(columns);
    for (long column = 0; column < columns; ++column) {
      display.before_cell(line, column, line * columns + column);
      const CellBits& cell = band[static_cast<size_t>(column)];
      const CellChoice choice = choices.choose(cell, masks);
      if (choice._shown_glyph >= 0) display.shown_improvement(cell, choice._shown_glyph, line * columns + column);
      out[column] = static_cast<char>(choice._code);
    }
  }
  display.finish(lines - 1, columns - 1, cells - 1);
  return text;
}
