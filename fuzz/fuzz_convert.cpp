// The whole conversion of a small picture through the in-memory screen: any bytes are read
// as a GIF file, inked, scaled, enlarged to whole cells and turned into text, with every
// display call.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "convert/aimg.h"
#include "convert/cell_picture.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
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
  if (claimed_gif_pixels(data, size) > (1u << 20)) return 0;  // keep each run short
  MemoryStream stream(data, size);
  // The input's size picks the ink rule and the width, so that every setting is fuzzed.
  PictureSettings settings;
  settings._ink = static_cast<InkMode>(size % 5);
  settings._columns = size / 5 % 3 == 0 ? 0 : static_cast<int32_t>(1 + size % 97);
  Img img;
  if (read_cell_picture(stream.get(), img, settings) != 0) return 0;
  delete Img2Ascii(&img, "fuzz.gif", "fuzz.txt");
  return 0;
}
