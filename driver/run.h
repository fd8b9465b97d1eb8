// One conversion, in the program's order of stages, from the open GIF file to the text:
// the same for the program, its tests, fuzzers and tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "convert/match/line_choices.h"
#include "convert/picture/final_grid.h"
#include "convert/picture/picture_settings.h"

class Img;
class ASCII_Img;

// run_conversion's result when the picture on the final grid would be too large to hold, or
// its text too large for the machine's memory.
constexpr int32_t kPictureTooLarge = -7000;
// Its result when the frame asked for is past the last (_frames says how many there are).
constexpr int32_t kNoSuchFrame = -7001;

struct ConversionRun {
  FILE* _gif = nullptr;  // open at the start of the file
  const char* _gif_name = "";
  const char* _text_name = "";
  PictureSettings _settings;
  time_t _started = 0;  // read as the reading begins (the matching goes on during it)
  time_t _ended = 0;    // and as the matching ends
  FinalGrid _grid;      // the text's grid, once the image is known
  std::string _title;   // title line 2 for the settings in force
  int32_t _frames = 0;  // once read: how many frames the file holds
  // Once the text is made, the choices it was made of, kept so that their threads end while
  // it is saved rather than before; they stay until the process ends.
  std::unique_ptr<LineChoices> _choices;
};

// Announces each stage in status line 1; reads the first image into the picture, each pixel
// written as the ink plan of the settings has it; matches the cells of the final grid as
// their rows arrive; and makes the text with the display following (Img2Ascii, which ends
// the program when the glyph data file is missing or damaged). 0 with the text, else the
// GIF reader's or the decoder's result (gif_result_text says which) or kPictureTooLarge,
// the picture then unusable.
int32_t run_conversion(ConversionRun& run, Img& picture, std::unique_ptr<ASCII_Img>& text);
