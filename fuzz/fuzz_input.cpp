/*
 * Gets the pixel count that a GIF's headers claim without decoding, 0 if they cannot be read.
 */
#include "fuzz/fuzz_input.h"

#include "gif/gif.h"

size_t claimed_gif_pixels(const uint8_t* data, size_t size) {
  MemoryStream stream(data, size);
  FILE* file = stream.get();
  _GIF_Sig sig;
  _GIF_ScrDesc screen;
  if (read_GIF_Sig(&sig, file) != 0 || read_GIF_ScrDesc(&screen, file) != 0) return 0;
  // Steps over the global colour table: low bits of 7 mean 256 entries, 768 bytes.
  if (screen._flags & 0x80) std::fseek(file, 3L * (2L << (screen._flags & 7)), SEEK_CUR);
  _GIF_ImgDesc image;
  if (read_GIF_ImgDesc(&image, file) != 0) return 0;
  return static_cast<size_t>(image._image_width) * image._image_height;
}
