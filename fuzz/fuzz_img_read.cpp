// Reading any bytes as an image file (the form of the glyph data file), from a stream and
// from a file by name, as the program loads it: both must give the same result and image.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/img.h"
#include "testing/memory_stream.h"

namespace {

bool same_image(const Img& a, const Img& b) {
  if (a._width != b._width || a._height != b._height || a._num_colors != b._num_colors) return false;
  if (a.pixel_count() > 0 && std::memcmp(a._pixels, b._pixels, a.pixel_count()) != 0) return false;
  for (int32_t i = 0; i < a._num_colors; ++i)
    if (a._palette[i]._red != b._palette[i]._red || a._palette[i]._green != b._palette[i]._green ||
        a._palette[i]._blue != b._palette[i]._blue)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryStream stream(data, size);
  Img read;
  const int from_stream = read.read(stream.get());

  static const int fd = memfd_create("image", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  Img loaded;
  const int from_file = loaded.load(path.c_str());
  if (from_file != from_stream) {
    std::fprintf(stderr, "read gives %d (%s), load gives %d (%s)\n", from_stream, img_result_text(from_stream),
                 from_file, img_result_text(from_file));
    std::abort();
  }
  if (from_file == kImgOk && !same_image(read, loaded)) {
    std::fprintf(stderr, "read and load give different images\n");
    std::abort();
  }
  return 0;
}
