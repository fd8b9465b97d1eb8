#include "convert/img2asci.h"

#include <string>
#include <vector>

#include "convert/aimg.h"
#include "convert/cimg.h"
#include "convert/glyph_path.h"
#include "convert/match/cell_match.h"
#include "convert/match/line_choices.h"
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
  LiveDisplay(const char* gif_name, const char* text_name, const LineChoices& choices, const GlyphMasks& masks)
      : _gif_name(user_text_for_display(gif_name, locale_is_utf8())),
        _text_name(user_text_for_display(text_name, locale_is_utf8())),
        _choices(choices),
        _columns(choices.columns()),
        _cells(_columns * choices.lines()),
        _masks(masks) {}

  // Whether a frame is due is asked every 32nd cell: reading the clock for every cell cost
  // more than matching a simple one, and 32 cells take microseconds. The first match and
  // the end are always shown, however quick the conversion (its matches may all have been
  // found while the picture was read).
  void before_cell(long line, long column, long n) {
    if (n == 1)
      show(line, column, n, kAlways);
    else if ((n & 31) == 0 && ScreenFrameDue())
      show(line, column, n, kWhenDue);
  }
  // The cell and the glyph shown for it are found again only when they are drawn.
  void shown_improvement(long n, LineChoices::Choice choice) {
    _glyph_cell = n;
    _glyph_choice = choice;
    _panels_drawn = false;
  }
  void finish(long line, long column, long n) {
    if (_cells > 0) show(line, column, n, kAlways);
  }

 private:
  enum Presentation { kWhenDue, kAlways };

  void show(long line, long column, long n, Presentation presentation) {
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
    if (presentation == kAlways)
      ScreenFlush();
    else
      ScreenPresentIfDue();
  }

  void draw_panels() {
    // Headless, nobody sees the panels: a dithered cell would be diffused again from the
    // line kept before it, for nothing (a tenth of a millisecond at the end of a run).
    if (_glyph_cell < 0 || _panels_drawn || !_shown) return;
    const long line = _glyph_cell / _columns, column = _glyph_cell % _columns;
    char cell[8][16], glyph[8][16];
    unpack_cell(_choices.cell(line, column), cell);
    unpack_cell(_masks._glyph[_choices.shown_glyph(line, column, _glyph_choice)], glyph);
    dump_matrices(cell, glyph);
    _panels_drawn = true;
  }

  std::string _gif_name;
  std::string _text_name;
  const LineChoices& _choices;
  long _columns;
  long _cells;
  const GlyphMasks& _masks;
  long _glyph_cell = -1;  // the last cell whose match showed a glyph
  LineChoices::Choice _glyph_choice{};
  bool _panels_drawn = false;
  const bool _shown = ScreenShowsFrames() != 0;
};

}  // namespace

ASCII_Img* Img2Ascii(Img* img, const char* gif_name, const char* text_name, std::unique_ptr<LineChoices> ahead,
                     std::unique_ptr<LineChoices>* kept) {
  // The grid of the cells found ahead (the picture scaled), or the picture's own.
  const long columns = ahead ? ahead->columns() : img->_width / kCellWidth;
  const long lines = ahead ? ahead->lines() : img->_height / kCellHeight;
  const long cells = lines * columns;
  auto* text = new ASCII_Img(columns, lines);

  const std::string path = glyph_file_path();
  CharImg::Initialize(path.c_str(), kFirstChar, kLastChar, kCellWidth, kCellHeight);
  const GlyphMasks& masks = CharImg::__masks;

  if (ahead && ahead->fits(columns, lines, masks)) {
    ahead->rows_final(img->_height);
  } else {
    ahead.reset();  // its worker stops before another starts
    ahead = std::make_unique<LineChoices>(img->_pixels, static_cast<size_t>(img->_width), columns, lines, masks,
                                          img->_height);
  }
  LiveDisplay display(gif_name, text_name, *ahead, masks);
  for (long line = 0; line < lines; ++line) {
    const LineChoices::Choice* found = ahead->take(line);
    char* out = text->_text + static_cast<size_t>(line) * static_cast<size_t>(columns);
    for (long column = 0; column < columns; ++column) {
      const long n = line * columns + column;
      display.before_cell(line, column, n);
      if (found[column].shown()) display.shown_improvement(n, found[column]);
      out[column] = static_cast<char>(found[column].code());
    }
  }
  display.finish(lines - 1, columns - 1, cells - 1);
  if (kept) {
    ahead->release_workers();
    *kept = std::move(ahead);
  }
  return text;
}
