// The conversion: every 8 x 14 cell of the picture becomes the best-matching character.
#pragma once

#include <memory>

#include "convert/match/line_choices.h"

class Img;
class ASCII_Img;

// A new text image of (width / 8) x (height / 14) characters. The status line, the
// progress bar and the match display follow the work. A missing or damaged glyph data
// file ends the program. Choices already being found for the picture, with the glyphs
// the file holds, are taken over, with their grid (the picture scaled to the width the
// settings chose): they need the picture's rows no more than the picture is read. With
// kept, the choices are handed back once the text is made, their workers ending meanwhile:
// whoever saves the text need not wait for them first.
ASCII_Img* Img2Ascii(Img* img, const char* gif_name, const char* text_name,
                     std::unique_ptr<LineChoices> ahead = nullptr, std::unique_ptr<LineChoices>* kept = nullptr);

// The share of cells done before cell n that the progress bar shows: 100 / (cells / n)
// in extended precision, truncated, so with 25 cells n = 21 gives 83, not 84.
int progress_percent(long n, long cells);

// The three panels: the cell, the glyph that replaces it, and where they agree.
void dump_matrices(char (*cell)[16], char (*glyph)[16]);
