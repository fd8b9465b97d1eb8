// Reading any bytes as a GIF file into the picture.
#include <cstdint>

#include "gif/gif.h"
#include "image/img.h"
#include "testing/gif_read.h"
#include "testing/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (claimed_gif_pixels(data, size) > (64u << 20)) return 0;  // beyond the fuzzer's memory
  MemoryStream stream(data, size);
  Img img;
  img.resize(10, 10, 256);
  _GIF_ColorEntry* table = nullptr;
  long count = 0;
  if (Read_GIF_Into_Img(&img, stream.get(), &table, &count) == 0) delete[] table;
  return 0;
}
