/*
 * Reads GIF data through two independent decoders, so that a test can set their results side by
 * side. One path wraps the bytes in a MemoryStream and hands its FILE to the program's own reader,
 * either for the whole picture or just for the records before the image data. The other opens
 * giflib on bytes or on a path. The giflib entry points differ in how they open and in the limit
 * or colours they pass; decode_first_image then does the decoding and closes the handle.
 */
#include "testing/gif_read.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gif/gif.h"
#include "image/img.h"
#include "testing/memory_stream.h"

ReadResult read_gif_bytes(const std::vector<unsigned char>& bytes) {
  MemoryStream stream(bytes.data(), bytes.size());
  Img img;
  img.resize(10, 10, 256);
  _GIF_ColorEntry untouched;
  _GIF_ColorEntry* table = &untouched;  // must stay as it is on failure
  long count = -1;
  ReadResult r;
  r.result = Read_GIF_Into_Img(&img, stream.get(), &table, &count);
  r.width = img._width;
  r.height = img._height;
  // A larger picture leaves pixels empty while width and height are still reported, so a caller
  // must not take an empty vector for an empty picture.
  if (img.pixel_count() <= kMaxComparedPixels) r.pixels.assign(img._pixels, img._pixels + img.pixel_count());
  // On success the table belongs to the caller and is freed here. On failure both places must
  // still hold their starting values, the address of untouched and -1; otherwise 99999 replaces
  // the reader's own result.
  if (r.result == 0) {
    r.table = table != nullptr;
    r.table_entries = count;
    delete[] table;
  } else if (table != &untouched || count != -1) {
    r.result = 99999;  // a failed read touched the caller's places
  }
  return r;
}

bool claimed_gif_size(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  MemoryStream stream(data, size);
  GifImageStart start;
  if (read_GIF_Image_Start(&start, stream.get()) != 0) return false;
  width = start._image._image_width;
  height = start._image._image_height;
  return true;
}

size_t claimed_gif_pixels(const uint8_t* data, size_t size) {
  int32_t width, height;
  // Both factors are widened before multiplying: 65535 x 65535 is 4294836225, more than an int32_t
  // holds.
  return claimed_gif_size(data, size, width, height) ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

namespace {

struct Input {
  const std::vector<unsigned char>* bytes;
  size_t at;
};

// Gives giflib at most what is left of the bytes. At the end n is 0, and giflib takes the short
// count as a failed read.
int read_from(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<Input*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(length), in->bytes->size() - in->at);
  if (n > 0) std::memcpy(out, in->bytes->data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

// Passes over the extensions, then decodes the first image; closes the file.
bool decode_first_image(GifFileType* gif, int error, int& width, int& height, std::vector<unsigned char>& pixels,
                        std::string& why, size_t max_pixels, GiflibColours* colours = nullptr) {
  // Without a handle there is no gif->Error, so the reason comes from the code the open call
  // stored.
  if (!gif) {
    const char* text = GifErrorString(error);
    why = text ? text : "cannot open";
    return false;
  }
  bool ok = false;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      GraphicsControlBlock control;
      // block[0] is the length of the sub-block and its data start at block + 1. A later control
      // block overwrites an earlier one, so the last before the image counts.
      if (colours && code == GRAPHICS_EXT_FUNC_CODE && block &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        colours->transparent = control.TransparentColor;
      while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {
      }
      // giflib sets block to null at the terminator, so a block still set here means that reading
      // the extension failed.
      if (block) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) break;
    if (DGifGetImageDesc(gif) != GIF_OK) break;
    width = gif->Image.Width;
    height = gif->Image.Height;
    if (colours) {
      // An image's own table takes precedence over the screen's; with neither, the table stays
      // empty.
      const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
      for (int i = 0; map && i < map->ColorCount; ++i)
        colours->table.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    }
    // Leaving here keeps ok false without an error set in giflib, which is when the fallback text
    // below serves.
    if (width <= 0 || height <= 0 || static_cast<size_t>(width) * height > max_pixels) break;
    pixels.assign(static_cast<size_t>(width) * height, 0);
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const bool interlaced = gif->Image.Interlace;
    ok = true;
    // Interlaced rows arrive in four passes but are stored at their final place. For height 10 the
    // order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    for (int pass = 0; ok && pass < (interlaced ? 4 : 1); ++pass)
      for (int y = interlaced ? kStart[pass] : 0; ok && y < height; y += interlaced ? kStep[pass] : 1)
        ok = DGifGetLine(gif, &pixels[static_cast<size_t>(y) * width], width) == GIF_OK;
    break;
  }
  if (!ok) {
    const char* text = GifErrorString(gif->Error);
    why = text ? text : "not decoded here (no image, or over the size compared)";
  }
  // Closing frees gif, so its Error has to be read before this.
  DGifCloseFile(gif, &error);
  return ok;
}

}  // namespace

bool giflib_first_image(const std::vector<unsigned char>& bytes, int& width, int& height,
                        std::vector<unsigned char>& pixels, std::string& why, size_t max_pixels) {
  Input input{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, read_from, &error);
  return decode_first_image(gif, error, width, height, pixels, why, max_pixels);
}

bool giflib_first_image(const std::vector<unsigned char>& bytes, int& width, int& height,
                        std::vector<unsigned char>& pixels, GiflibColours& colours, std::string& why) {
  Input input{&bytes, 0};
  int error = 0;
  // The table is filled with push_back, so entries left from an earlier call would stay in front
  // of the new ones.
  colours = GiflibColours();
  GifFileType* gif = DGifOpen(&input, read_from, &error);
  return decode_first_image(gif, error, width, height, pixels, why, kMaxComparedPixels, &colours);
}

bool giflib_first_image(const char* path, int& width, int& height, std::vector<unsigned char>& pixels, std::string& why,
                        size_t max_pixels) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path, &error);
  return decode_first_image(gif, error, width, height, pixels, why, max_pixels);
}

// Reads with cells of 8 x 14 pixels. The start record is needed just for the call and is dropped.
int32_t read_designed_picture(FILE* file, Img& picture) {
  picture.resize(10, 10, 256);
  GifImageStart start;
  const int32_t result = read_GIF_First_Image(&picture, file, &start, 8, 14);
  return result;
}
