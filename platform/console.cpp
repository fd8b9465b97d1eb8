/*
 * Keeps one grid and one backend for the whole process. Drawing calls change only the grid; the
 * backend is handed it when a key is looked for, a flush is asked, a frame is due or the console
 * closes. Calls that need a backend go through current(), which attaches a headless one if none is
 * there. A new outside size is taken up just before the grid is shown.
 */
#include "platform/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/headless_backend.h"
#include "platform/terminal_backend.h"

namespace {

CellGrid grid;
std::unique_ptr<ConsoleBackend> backend;
bool size_changed = false;

// However large the terminal says it is, the grid is at most this: the display is drawn
// into the top left of a larger window.
constexpr int kMaxGridSide = 1024;

// The size the backend reports, capped.
void grid_size(int& cols, int& rows) {
  cols = 0, rows = 0;
  backend->query_size(cols, rows);
  // A window of 2000 by 50 gives a grid of 1024 by 50.
  cols = std::min(cols, kMaxGridSide);
  rows = std::min(rows, kMaxGridSide);
}

ConsoleBackend& current() {
  if (!backend) console_attach(std::make_unique<HeadlessBackend>());
  return *backend;
}

// Asking resize_pending() uses up the notice, so the outcome is kept in size_changed until
// ScreenSizeChanged() hands it out. Going through current() also ensures a backend, which is why
// callers use backend directly afterwards.
void follow_size() {
  if (!current().resize_pending()) return;
  int cols, rows;
  grid_size(cols, rows);
  if (cols == grid._cols && rows == grid._rows) return;
  grid.resize(cols, rows);
  size_changed = true;
}

}  // namespace

void console_attach(std::unique_ptr<ConsoleBackend> new_backend) {
  if (backend) backend->close();
  backend = std::move(new_backend);
  int cols, rows;
  grid_size(cols, rows);
  // Emptied first, since resize() would keep the old backend's cells where the two sizes overlap.
  grid = CellGrid();
  grid.resize(cols, rows);
  size_changed = false;
}

void console_open() {
  // A terminal that cannot show the display, or a run whose keys cannot come from one
  // (standard input redirected in a script), is headless too.
  const char* term = std::getenv("TERM");
  const bool displayable = term && *term && std::strcmp(term, "dumb") != 0 && isatty(STDIN_FILENO);
  if (auto terminal = displayable ? TerminalBackend::open() : nullptr)
    console_attach(std::move(terminal));
  else
    console_attach(std::make_unique<HeadlessBackend>());
}

bool console_holds_terminal() { return TerminalBackend::holds_terminal(); }

void console_close() {
  if (!backend) return;
  backend->present(grid);
  backend->close();
  // With no backend left, a second call returns at once, and a later drawing call starts a blank
  // headless grid.
  backend.reset();
}

void console_emergency_restore() { TerminalBackend::emergency_restore(); }

const CellGrid& console_grid() { return grid; }

int ScreenCols() {
  current();
  return grid._cols;
}

int ScreenRows() {
  current();
  return grid._rows;
}

void ScreenPutChar(int ch, int attr, int col, int row) {
  current();
  if (!grid.contains(col, row)) return;
  grid.at(col, row) = {static_cast<unsigned char>(ch), static_cast<unsigned char>(attr)};
}

void ScreenFill(int ch, int attr, int col, int row, int count) {
  current();
  if (row < 0 || row >= grid._rows) return;
  // Clipped at both ends: col -3 with count 10 fills columns 0 to 6, and a negative count fills
  // nothing.
  const int from = std::max(col, 0), to = std::min(col + std::max(count, 0), grid._cols);
  const ScreenCell cell{static_cast<unsigned char>(ch), static_cast<unsigned char>(attr)};
  if (from < to) std::fill_n(&grid.at(from, row), to - from, cell);
}

void ScreenPutString(const char* text, int attr, int col, int row) {
  current();
  // Unlike in ScreenFill(), a start left of the grid drops the whole text, not just the part
  // outside.
  if (!grid.contains(col, row)) return;
  ScreenCell* cell = &grid.at(col, row);
  const auto a = static_cast<unsigned char>(attr);
  for (; *text && col < grid._cols; ++text, ++col, ++cell) *cell = {static_cast<unsigned char>(*text), a};
}

int kbhit() {
  follow_size();
  backend->present(grid);
  return backend->key_waiting() ? 1 : 0;
}

int getkey() {
  follow_size();
  backend->present(grid);
  return current().take_key();
}

int ScreenFrameDue() { return current().frame_due() ? 1 : 0; }

int ScreenShowsFrames() { return current().shows_frames() ? 1 : 0; }

void ScreenPresentIfDue() {
  follow_size();
  if (backend->frame_due()) backend->present(grid);
}

void ScreenFlush() {
  follow_size();
  backend->present(grid);
}

int ScreenSizeChanged() {
  follow_size();
  const bool changed = size_changed;
  size_changed = false;
  return changed ? 1 : 0;
}

void ScreenNoteMessage(const char* const lines[4]) { current().note_message(lines); }
