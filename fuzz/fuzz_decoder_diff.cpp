// The program's LZW decoder against the decoder as designed: for any bytes, both must give
// the same result and the same picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gif/decoder.h"
#include "gif/gif.h"
#include "gif/outline.h"
#include "gif/result_text.h"
#include "image/img.h"
#include "testing/gif_read.h"
#include "testing/memory_stream.h"
#include "testing/reference_decoder.h"

namespace {

// Reads the records up to the image data as Read_GIF_Into_Img does, then decodes with the
// given decoder into a picture that starts as the driver's does: the image's size, or (as
// the conversion reads it) whole cells wide, so rows longer than the image's. What came of
// each row is kept in arrived.
int decode_with(int16_t (*decode)(int32_t), FILE* file, bool whole_cells, Img& picture, std::vector<int32_t>& arrived) {
  GifImageStart start;
  if (read_GIF_Image_Start(&start, file) != 0) return 1;
  const _GIF_ImgDesc& image = start._image;
  const int32_t width = whole_cells ? (image._image_width + 7) / 8 * 8 : image._image_width;
  picture.resize(10, 10, 256);
  picture.resize(width, image._image_height, 256);
  set_decoder_host(file, &picture, (image._flags & kGifInterlaced) != 0, image._image_width, image._image_height,
                   true);  // just sized: zeroes
  const int result = decode(image._image_width);
  for (int32_t y = 0; y < image._image_height; ++y) arrived.push_back(row_pixels_arrived(y));
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (claimed_gif_pixels(data, size) > (16u << 20)) return 0;
  Img ours, designed;
  std::vector<int32_t> ours_arrived, designed_arrived;
  MemoryStream a(data, size), b(data, size);
  const bool whole_cells = size % 2 != 0;  // both layouts, by the input's size
  const int ours_result = decode_with(decoder, a.get(), whole_cells, ours, ours_arrived);
  const int designed_result = decode_with(reference_decoder, b.get(), whole_cells, designed, designed_arrived);
  if (ours_result != designed_result || ours._width != designed._width || ours._height != designed._height ||
      ours_arrived != designed_arrived ||
      (ours.pixel_count() > 0 && std::memcmp(ours._pixels, designed._pixels, ours.pixel_count()) != 0)) {
    std::fprintf(stderr, "the decoders disagree: results %d (%s) and %d (%s)\n", ours_result,
                 gif_result_text(ours_result), designed_result, gif_result_text(designed_result));
    if (ours._width == designed._width && ours._height == designed._height)
      for (size_t i = 0; i < ours.pixel_count(); ++i)
        if (ours._pixels[i] != designed._pixels[i]) {
          std::fprintf(stderr, "first at pixel %zu (row %zu): %d, designed %d\n", i,
                       i / static_cast<size_t>(ours._width), ours._pixels[i], designed._pixels[i]);
          break;
        }
    std::abort();
  }
  return 0;
}
