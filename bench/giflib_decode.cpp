// The decoding floor: giflib decodes the first image of a GIF file into memory, and
// nothing else happens.
//
//   giflib_decode <picture.gif>
#include <gif_lib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: giflib_decode <picture.gif>\n");
    return 2;
  }
  int error = 0;
  GifFileType* gif = DGifOpenFileName(argv[1], &error);
  if (!gif) return 1;
  int status = 1;
  GifRecordType type;
  while (DGifGetRecordType(gif, &type) == GIF_OK) {
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {}
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    const int w = gif->Image.Width, h = gif->Image.Height;
    std::vector<GifPixelType> pixels(static_cast<size_t>(w) * h);
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const bool interlaced = gif->Image.Interlace;
    status = 0;
    for (int pass = 0; status == 0 && pass < (interlaced ? 4 : 1); ++pass)
      for (int y = interlaced ? kStart[pass] : 0; status == 0 && y < h; y += interlaced ? kStep[pass] : 1)
        if (DGifGetLine(gif, &pixels[static_cast<size_t>(y) * w], w) != GIF_OK) status = 1;
    break;
  }
  DGifCloseFile(gif, &error);
  return status;
}
