// Reading any bytes as an image file (the form of the glyph data file).
#include <cstdint>

#include "image/img.h"
#include "testing/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryStream stream(data, size);
  Img img;
  img.read(stream.get());
  return 0;
}
