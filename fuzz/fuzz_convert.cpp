// The whole conversion of a small picture through the in-memory screen, in the program's
// order of stages: any bytes are read as a GIF file, inked, scaled, dithered and turned into
// text, with every display call.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "convert/aimg.h"
#include "convert/glyph_path.h"
#include "convert/picture/final_grid.h"
#include "driver/run.h"
#include "image/img.h"
#include "platform/console.h"
#include "testing/gif_read.h"
#include "testing/memory_backend.h"
#include "testing/memory_stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  use_memory_screen(80, 25)->frame_due = true;  // every frame shown: all drawing paths run
  homedir = QUILLTEX_DATA_DIR;                  // the project's glyph data file
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input's size picks the ink rule, the width and the cells' shape, so that every
  // setting is fuzzed.
  PictureSettings settings;
  settings._ink = static_cast<InkMode>(size % 6);
  settings._columns = size / 6 % 3 == 0 ? 0 : static_cast<int32_t>(1 + size % 97);
  if (size / 18 % 4 == 1) settings._cell_width = 8, settings._cell_height = 4;  // rows grown 3.5 times the columns
  // Keep each run short: every cell's match is drawn, so a tall, narrow picture widened to
  // millions of cells took minutes here (a fraction of a second in a release build).
  int32_t width = 0, height = 0;
  FinalGrid grid;
  if (claimed_gif_size(data, size, width, height) &&
      (int64_t{width} * height > (1 << 20) ||
       (final_grid(width, height, settings, grid) && grid._columns * grid._lines > (1 << 16))))
    return 0;
  MemoryStream stream(data, size);
  Img img;
  img.resize(10, 10, 256);
  ConversionRun run;
  run._gif = stream.get();
  run._gif_name = "fuzz.gif";
  run._text_name = "fuzz.txt";
  run._settings = settings;
  std::unique_ptr<ASCII_Img> text;
  run_conversion(run, img, text);
  return 0;
}
