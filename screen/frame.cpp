/*
 * Paints the title lines, the status lines and the progress bar into the console's grid, which the
 * console shows later. The texts of both pairs are kept in static buffers, so that a full redraw
 * can paint them again at whatever size the screen has by then. A setter formats into its buffer
 * and repaints its pair; refresh_screen clears the grid and repaints both. No lock guards the
 * buffers, so calls must not overlap between threads.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/large_static.h"
#include "screen/display.h"

const char fake_str[] = "";

namespace {

constexpr int kLineSize = 256;
constexpr int kTmpSize = 4096;
constexpr unsigned char progress_wait_char = 0xB0;  // light shade
constexpr unsigned char progress_done_char = 0xB2;  // dark shade

char titlelines[2][kLineSize];
char statuslines[2][kLineSize];
QUILLTEX_LARGE_STATIC char tmp[kTmpSize];

// Formats into a line buffer and cuts a text wider than the screen to one less than the
// width (a text of exactly the width stays whole).
void store_line(char* line, const char* fmt, va_list args) {
  std::vsnprintf(line, kLineSize, fmt, args);
  const int cols = ScreenCols();
  // With 80 columns, 80 characters stay and 81 become 79. The cut is made in the kept text itself,
  // so it does not grow back when the screen widens. A width below 1 cuts nothing.
  if (cols >= 1 && static_cast<int>(std::strlen(line)) > cols) line[cols - 1] = '\0';
}

void fill_row(int row, int attr) { ScreenFill(' ', attr, 0, row, ScreenCols()); }

}  // namespace

void screen_clear(int attr) {
  const int rows = ScreenRows();
  for (int row = 0; row < rows; ++row) fill_row(row, attr);
}

void clear_line(int row, int attr) { fill_row(row, attr); }

void screen_init() { refresh_screen(); }

void screen_close() { screen_clear(kAttrScreenEnd); }

void refresh_screen() {
  // Must come first: it covers the title and status rows too.
  screen_clear(kAttrWorkArea);
  refresh_title();
  refresh_status();
}

void center_text(const char* text, int attr, int row) {
  const int cols = ScreenCols();
  const size_t n = std::strlen(text);
  // A negative width counts as 0, so the copy below cannot get a negative length.
  const int m =
      static_cast<int>(std::min({n, static_cast<size_t>(std::max(cols, 0)), static_cast<size_t>(kTmpSize - 1)}));
  std::memcpy(tmp, text, static_cast<size_t>(m));
  tmp[m] = '\0';
  // On 80 columns, 4 characters start at column 38 and 5 at 39.
  const int x = cols / 2 - m / 2 + (m % 2);
  ScreenPutString(tmp, attr, x, row);
}

void screen_printf(int col, int row, int attr, const char* fmt, ...) {
  char text[kTmpSize];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  ScreenPutString(text, attr, col, row);
}

void center_printf(int row, int attr, const char* fmt, ...) {
  // Not tmp: center_text copies its argument there, and memcpy needs separate places.
  char text[kTmpSize];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  center_text(text, attr, row);
}

void refresh_title() {
  fill_row(0, kAttrTitle);
  fill_row(1, kAttrTitle2Fill);
  center_text(titlelines[0], kAttrTitle, 0);
  center_text(titlelines[1], kAttrTitle, 1);
}

void refresh_status() {
  const int rows = ScreenRows();
  fill_row(rows - 2, kAttrStatus1);
  fill_row(rows - 1, kAttrStatus2Fill);
  center_text(statuslines[0], kAttrStatus1, rows - 2);
  center_text(statuslines[1], kAttrStatus2Text, rows - 1);
}

void set_title1f(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  store_line(titlelines[0], fmt, args);
  va_end(args);
  refresh_title();
}

void set_title2f(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  store_line(titlelines[1], fmt, args);
  va_end(args);
  refresh_title();
}

void set_status1f(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  store_line(statuslines[0], fmt, args);
  va_end(args);
  refresh_status();
}

void set_status2f(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  store_line(statuslines[1], fmt, args);
  va_end(args);
  refresh_status();
}

void set_progress(int percent) {
  const int cols = ScreenCols();
  const int row = ScreenRows() - 1;
  // Cells past the right edge are not drawn, so a huge f need not be counted out.
  const double done = std::clamp((cols - 4) / 100.0 * percent, -1.0, static_cast<double>(cols));
  const int f = static_cast<int>(done);
  // The bar takes this line's row; emptying the text keeps refresh_status from bringing it back.
  // The bar itself is not kept, so a refresh wipes it until the next call.
  statuslines[1][0] = '\0';
  // On 80 columns at 50 percent, f is 38: done cells fill columns 2 to 39, waiting cells 40 to 77,
  // blanks 78 and 79.
  const int wait_from = std::max(2, f + 2), end_from = std::max(wait_from, cols - 2);
  ScreenFill(' ', kAttrStatus2Fill, 0, row, 2);
  ScreenFill(progress_done_char, kAttrProgress, 2, row, f);
  ScreenFill(progress_wait_char, kAttrProgress, wait_from, row, cols - 2 - wait_from);
  ScreenFill(' ', kAttrStatus2Fill, end_from, row, cols - end_from);
}
