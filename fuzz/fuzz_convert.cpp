// The whole conversion of a small picture through the in-memory screen: any bytes are read
// as a GIF file, enlarged to whole cells and turned into text, with every display call.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "convert/aimg.h"
#include "convert/img2asci.h"
#include "driver/driver.h"
#include "fuzz/fuzz_input.h"
#include "gif/gif.h"
#include "image/img.h"
#include "platform/console.h"
#include "tests/memory_backend.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  use_memory_screen(80, 25)->frame_due = true;  // every frame shown: all drawing paths run
  homedir = QUILLTEX_DATA_DIR;  // the project's glyph data file
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (claimed_gif_pixels(data, size) > (1u << 20)) return 0;  // keep each run short
  MemoryStream stream(data, size);
  Img img;
  img.resize(10, 10, 256);
  _GIF_ColorEntry* table = nullptr;
  long count = 0;
  if (Read_GIF_Into_Img(&img, stream.get(), &table, &count) != 0) return 0;
  delete[] table;
  int32_t w, h;
  round_to_cells(img._width, img._height, w, h);
  img.resize(w, h, 256);
  delete Img2Ascii(&img, "fuzz.gif", "fuzz.txt");
  return 0;
}
