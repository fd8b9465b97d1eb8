/*
 * Encodes one picture as a GIF with giflib, either to a named file or into a byte vector. Both
 * entry points open a giflib handle, let put_picture send the screen with its colour map, an
 * optional transparency block, the image header and the rows in that order, then close the handle,
 * which finishes the stream. They succeed only when both the writing and the closing do.
 */
#include "testing/gif_writer.h"

#include <gif_lib.h>

#include <cstdio>

namespace {

// giflib's output callback. UserData is the vector that encode_gif hands to EGifOpen, and
// returning the full length reports that every byte was taken.
int write_to_vector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

bool put_picture(GifFileType* gif, const GifPicture& picture) {
  std::vector<GifColorType> colors(static_cast<size_t>(picture._colors));
  for (int i = 0; i < picture._colors; ++i) {
    // Spreads the grey ramp over 0 to 255: four colours give 0, 85, 170 and 255. The check for a
    // single colour avoids dividing by zero.
    const auto level = static_cast<GifByteType>(picture._colors > 1 ? 255 * i / (picture._colors - 1) : 0);
    colors[static_cast<size_t>(i)] = {level, level, level};
    if (static_cast<size_t>(i) < picture._palette.size()) {
      const auto& c = picture._palette[static_cast<size_t>(i)];
      colors[static_cast<size_t>(i)] = {c[0], c[1], c[2]};
    }
  }
  ColorMapObject* map = GifMakeMapObject(picture._colors, colors.data());
  if (!map) return false;
  bool ok = EGifPutScreenDesc(gif, picture._width, picture._height, 8, 0, map) == GIF_OK;
  if (ok && picture._transparent >= 0) {
    GraphicsControlBlock control{};
    control.TransparentColor = picture._transparent;
    GifByteType block[4];
    EGifGCBToExtension(&control, block);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, picture._width, picture._height, picture._interlaced, nullptr) == GIF_OK;
  // giflib writes rows in the order given: an interlaced picture goes pass by pass.
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = picture._interlaced ? 4 : 1;
  for (int pass = 0; ok && pass < passes; ++pass) {
    const int start = picture._interlaced ? kStart[pass] : 0;
    const int step = picture._interlaced ? kStep[pass] : 1;
    // For 10 interlaced rows the passes send 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    for (int y = start; ok && y < picture._height; y += step) {
      auto* row = const_cast<GifPixelType*>(&picture._pixels[static_cast<size_t>(y) * picture._width]);
      ok = EGifPutLine(gif, row, picture._width) == GIF_OK;
    }
  }
  GifFreeMapObject(map);
  return ok;
}

}  // namespace

bool write_gif(const std::string& path, const GifPicture& picture, std::string* error) {
  int code = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &code);
  if (!gif) {
    if (error) *error = GifErrorString(code);
    return false;
  }
  const bool ok = put_picture(gif, picture);
  if (!ok && error) *error = GifErrorString(gif->Error);
  // The close stands before ok so that it runs even after a failed write; the other way round, &&
  // would skip it.
  return EGifCloseFile(gif, &code) == GIF_OK && ok;
}

bool encode_gif(const GifPicture& picture, std::vector<unsigned char>& bytes) {
  bytes.clear();
  int code = 0;
  GifFileType* gif = EGifOpen(&bytes, write_to_vector, &code);
  if (!gif) return false;
  const bool ok = put_picture(gif, picture);
  return EGifCloseFile(gif, &code) == GIF_OK && ok;
}
