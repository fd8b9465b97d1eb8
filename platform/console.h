// The text screen and keyboard of the PC, as the program sees them.
//
// The six operations act on an in-memory grid (columns and rows counted from 0 at the
// top left). What the grid is shown on is the backend's business: see console_open().
#pragma once

#include <memory>

#include "platform/console_backend.h"

int ScreenCols();
int ScreenRows();
void ScreenPutChar(int ch, int attr, int col, int row);
void ScreenPutString(const char* text, int attr, int col, int row);
// Both show the grid before they look at the keyboard, so that what was drawn is on the
// screen while a key is awaited: non-zero when a key is waiting; the next key, waiting for it.
int kbhit();
int getkey();

// Extras of this platform, for code that draws often or must show a state at once.
int ScreenFrameDue();       // non-zero when a frame shown now would reach the user
int ScreenShowsFrames();    // zero when no frame ever reaches anyone (headless)
void ScreenPresentIfDue();  // shows the grid if a frame is due (refresh_screen redraws it)
void ScreenFlush();         // shows the grid now
void ScreenFill(int ch, int attr, int col, int row, int count);  // count cells of a row from col on
int ScreenSizeChanged();                                         // non-zero once after the grid took a new size
void ScreenNoteMessage(const char* const lines[4]);

// The grid follows the backend's size up to 1024 columns and 1024 rows.
//
// Chooses the backend: the controlling terminal when there is one, TERM names a terminal
// (set, and not "dumb") and standard input is a terminal; else headless.
void console_open();
// Whether the terminal is taken: a headless run has none to give back.
bool console_holds_terminal();
// Puts a backend of the caller's behind the grid (tests); the grid takes its size.
void console_attach(std::unique_ptr<ConsoleBackend> backend);
// Shows the last frame and gives the terminal back. Safe to call more than once.
void console_close();
// For fatal paths (signal handlers, exhausted memory): gives the terminal modes back
// using only async-signal-safe calls. Draws nothing.
void console_emergency_restore();

// The grid itself, for tests that read it cell by cell.
const CellGrid& console_grid();
