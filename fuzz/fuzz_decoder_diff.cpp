// The program's LZW decoder against the decoder as designed: for any bytes, both must give
// the same result and the same picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gif/decoder.h"
#include "gif/gif.h"
#include "gif/outline.h"
#include "image/img.h"
#include "testing/gif_read.h"
#include "testing/memory_stream.h"
#include "testing/reference_decoder.h"

namespace {

// Reads the records up to the image data as Read_GIF_Into_Img does, then decodes with the
// given decoder into a picture that starts as the driver's does.
int decode_with(int16_t (*decode)(int32_t), FILE* file, Img& picture) {
  GifImageStart start;
  if (read_GIF_Image_Start(&start, file) != 0) return 1;
  delete[] start._table;
  const _GIF_ImgDesc& image = start._image;
  picture.resize(10, 10, 256);
  picture.resize(image._image_width, image._image_height, 256);
  set_decoder_host(file, &picture, (image._flags & kGifInterlaced) != 0, image._image_width, image._image_height,
                   true);  // just sized: zeroes
  return decode(image._image_width);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (claimed_gif_pixels(data, size) > (16u << 20)) return 0;
  Img ours, designed;
  MemoryStream a(data, size), b(data, size);
  const int ours_result = decode_with(decoder, a.get(), ours);
  const int designed_result = decode_with(reference_decoder, b.get(), designed);
  if (ours_result != designed_result || ours._width != designed._width || ours._height != designed._height ||
      (ours.pixel_count() > 0 && std::memcmp(ours._pixels, designed._pixels, ours.pixel_count()) != 0)) {
    std::fprintf(stderr, "the decoders disagree: results %d and %d\n", ours_result, designed_result);
    std::abort();
  }
  return 0;
}
