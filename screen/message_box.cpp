/*
 * Shows a modal box and holds the caller until a key is pressed. error_box replaces null texts,
 * has draw_box centre the box on the current screen, hands the message lines to the console and
 * polls for a key, painting frame and box again after a resize. What lay under the box is not
 * saved, so the box stays in the grid until something paints over it.
 */
#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "screen/display.h"

const char kBanner[] = "Quilltex 1.0  -  GIF pictures into text art";
const char kPressReturn[] = "Press return to quit";

namespace {

constexpr int kBoxHeight = 13;
// Code page 437 box drawing: double lines across, single lines down.
constexpr unsigned char kTopLeft = 0xD5, kTopRight = 0xB8, kBottomLeft = 0xD4, kBottomRight = 0xBE, kAcross = 0xCD,
                        kDown = 0xB3;

// Takes title, prompt and four message lines, in that order, none of them null.
void draw_box(const char* const texts[6]) {
  const char* title = texts[0];
  const char* prompt = texts[1];
  const int cols = ScreenCols();
  const int rows = ScreenRows();
  int longest = 0;
  for (int i = 0; i < 6; ++i) longest = std::max(longest, static_cast<int>(std::strlen(texts[i])));
  // The border runs from left to left + w and from top to top + h, both ends included. On 80 by 25
  // with a longest text of 20, that is columns 28 to 52 and rows 6 to 19.
  const int w = std::min(longest + 4, cols);
  const int h = std::min(kBoxHeight, rows);
  const int left = std::max(cols / 2 - w / 2, 0);
  const int top = std::max(rows / 2 - h / 2, 0);

  for (int row = top; row < top + h; ++row) ScreenFill(' ', kAttrBox, left, row, w);

  ScreenPutChar(kTopLeft, kAttrBox, left, top);
  for (int col = left + 1; col < left + w; ++col) ScreenPutChar(kAcross, kAttrBox, col, top);
  ScreenPutChar(kTopRight, kAttrBox, left + w, top);
  for (int row = top + 1; row < top + h; ++row) {
    ScreenPutChar(kDown, kAttrBox, left, row);
    ScreenPutChar(kDown, kAttrBox, left + w, row);
  }
  ScreenPutChar(kBottomLeft, kAttrBox, left, top + h);
  for (int col = left + 1; col < left + w; ++col) ScreenPutChar(kAcross, kAttrBox, col, top + h);
  ScreenPutChar(kBottomRight, kAttrBox, left + w, top + h);

  for (int col = left + 2; col < left + w; ++col) ScreenPutChar(' ', kAttrBand, col, top + 2);
  for (int col = left + 2; col < left + w; ++col) ScreenPutChar(' ', kAttrBand, col, top + h - 2);
  // Centring on the screen suits the box, which is centred there too. The bands come first, as
  // their blanks would wipe the texts.
  center_text(title, kAttrBand, top + 2);
  center_text(prompt, kAttrBand, top + h - 2);
  for (int i = 0; i < 4; ++i) ScreenPutString(texts[2 + i], kAttrBox, left + 2, top + 6 + i);
}

}  // namespace

void error_box(const char* title, const char* prompt, const char* line1, const char* line2, const char* line3,
               const char* line4) {
  const char* texts[6] = {title, prompt, line1, line2, line3, line4};
  for (const char*& text : texts)
    if (!text) text = fake_str;
  draw_box(texts);
  ScreenNoteMessage(texts + 2);
  while (!kbhit()) {
    if (ScreenSizeChanged()) {  // the terminal was resized under the box: draw it anew
      refresh_screen();
      draw_box(texts);
    }
  }
  // Takes the key that ended the wait, so that the next reader does not get it.
  getkey();
}
