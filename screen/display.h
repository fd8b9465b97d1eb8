// The full-screen frame (two title lines, two status lines, the progress bar) and the
// modal message box.
#pragma once

#define QUILLTEX_PRINTF(fmt_index) __attribute__((format(printf, fmt_index, fmt_index + 1)))

// Screen attributes: high nibble background, low nibble foreground.
enum : int {
  kAttrScreenEnd = 0x07,    // light grey on black
  kAttrWorkArea = 0x17,     // light grey on blue
  kAttrHeading = 0x13,      // cyan on blue
  kAttrTitle = 0x70,        // black on light grey
  kAttrTitle2Fill = 0x71,   // blue on light grey
  kAttrStatus1 = 0x30,      // black on cyan
  kAttrStatus2Fill = 0x31,  // blue on cyan
  kAttrStatus2Text = 0xB1,  // blinking blue on cyan
  kAttrProgress = 0x35,     // magenta on cyan
  kAttrBox = 0x71,          // blue on light grey
  kAttrBand = 0x70,         // black on light grey
};

extern const char fake_str[];

// The program's one-line title (title line 1, and the title of every message box) and
// every box's prompt.
extern const char kBanner[];
extern const char kPressReturn[];

void screen_init();
void screen_close();
// Redraws the whole frame (work area, titles, status lines) into the grid; showing the
// grid is the console's business (ScreenPresentIfDue, ScreenFlush).
void refresh_screen();
void screen_clear(int attr);
void clear_line(int row, int attr);
void screen_printf(int col, int row, int attr, const char* fmt, ...) QUILLTEX_PRINTF(4);
void center_printf(int row, int attr, const char* fmt, ...) QUILLTEX_PRINTF(3);
void center_text(const char* text, int attr, int row);
void refresh_title();
void set_title1f(const char* fmt, ...) QUILLTEX_PRINTF(1);
void set_title2f(const char* fmt, ...) QUILLTEX_PRINTF(1);
void refresh_status();
void set_status1f(const char* fmt, ...) QUILLTEX_PRINTF(1);
void set_status2f(const char* fmt, ...) QUILLTEX_PRINTF(1);
void set_progress(int percent);

// Draws the box over whatever is on the screen and waits for any key.
void error_box(const char* title, const char* prompt, const char* line1, const char* line2, const char* line3,
               const char* line4);
