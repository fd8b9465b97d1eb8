/*
 * Reads GIF bytes held in memory in two independent ways, so that tests can compare the results.
 * read_gif_bytes and read_cell_picture go through Read_GIF_Into_Img with a picture first sized 10
 * x 10; giflib_first_image walks the records with giflib, through a read callback over the same
 * kind of byte vector. The tables that Read_GIF_Into_Img hands back on success are freed here.
 */
#include "tests/gif_read.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "fuzz/fuzz_input.h"
#include "gif/gif.h"
#include "image/img.h"

ReadResult read_gif_bytes(const std::vector<unsigned char>& bytes) {
  MemoryStream stream(bytes.data(), bytes.size());
  Img img;
  img.resize(10, 10, 256);
  _GIF_ColorEntry untouched;
  // The address of a local serves as a marker that no successful read can return, so a failed read
  // that changes the pointer is noticed.
  _GIF_ColorEntry* table = &untouched;  // must stay as it is on failure
  long count = -1;
  ReadResult r;
  r.result = Read_GIF_Into_Img(&img, stream.get(), &table, &count);
  r.width = img._width;
  r.height = img._height;
  if (img.pixel_count() <= kMaxComparedPixels) r.pixels.assign(img._pixels, img._pixels + img.pixel_count());
  if (r.result == 0) {
    r.table = table != nullptr;
    r.table_entries = count;
    // Freed on success alone; after a failure table may still point at the local above, which must
    // not be deleted.
    delete[] table;
  } else if (table != &untouched || count != -1) {
    // Replaces the real error with a value that no test expects, so the caller's check of the
    // result fails.
    r.result = 99999;  // a failed read touched the caller's places
  }
  return r;
}

bool read_cell_picture(const std::vector<unsigned char>& bytes, Img& picture) {
  MemoryStream stream(bytes.data(), bytes.size());
  picture.resize(10, 10, 256);
  _GIF_ColorEntry* table = nullptr;
  long count = 0;
  if (Read_GIF_Into_Img(&picture, stream.get(), &table, &count) != 0) return false;
  // The colours are not wanted, but the table is the caller's to free.
  delete[] table;
  int32_t w, h;
  round_to_cells(picture._width, picture._height, w, h);
  picture.resize(w, h, 256);
  return true;
}

namespace {

struct Input {
  const std::vector<unsigned char>* bytes;
  size_t at;
};

int read_from(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<Input*>(gif->UserData);
  // at never passes the end, so the subtraction cannot wrap. Near the end fewer bytes than asked
  // for are returned, which giflib takes as a failed read.
  const size_t n = std::min(static_cast<size_t>(length), in->bytes->size() - in->at);
  if (n > 0) std::memcpy(out, in->bytes->data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

}  // namespace

// ok stays false on each way out before the first image, so a break anywhere in the loop means
// failure. width and height may already be set when false is returned.
bool giflib_first_image(const std::vector<unsigned char>& bytes, int& width, int& height,
                        std::vector<unsigned char>& pixels, std::string& why) {
  Input input{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, read_from, &error);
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
      while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {}
      // The end of an extension sets block to null; a block still set here means that reading a
      // sub-block failed.
      if (block) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) break;
    if (DGifGetImageDesc(gif) != GIF_OK) break;
    width = gif->Image.Width;
    height = gif->Image.Height;
    // Widened before multiplying, since the product of two 16-bit sizes can exceed an int. The
    // limit equals kMaxComparedPixels.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > (256LL << 20)) break;
    pixels.assign(static_cast<size_t>(width) * height, 0);
    // giflib hands over rows in file order, so an interlaced image is placed by passes: a height
    // of 5 fills rows 0, 4, 2, 1, 3.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = gif->Image.Interlace ? 4 : 1;
    ok = true;
    for (int pass = 0; ok && pass < passes; ++pass)
      for (int y = gif->Image.Interlace ? kStart[pass] : 0; ok && y < height; y += gif->Image.Interlace ? kStep[pass] : 1)
        ok = DGifGetLine(gif, &pixels[static_cast<size_t>(y) * width], width) == GIF_OK;
    break;
  }
  if (!ok) {
    // Has to come before DGifCloseFile, which frees gif.
    const char* text = GifErrorString(gif->Error);
    why = text ? text : "not decoded here (no image, or over the size compared)";
  }
  DGifCloseFile(gif, &error);
  return ok;
}
