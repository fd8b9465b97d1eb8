// The parts of a GIF file that are read, offsets from the start of the file:
//
//   0   6 bytes  signature and version ("GIF89a"); not examined
//   6   2        logical screen width (little-endian)
//   8   2        logical screen height
//   10  1        flags: 0x80 a global colour table follows, bits 0-2 its size code
//   11  1        background colour index
//   12  1        pixel aspect ratio
//   13  3 * G    global colour table (G = 2 << size code), red, green, blue each
//   ...          extension blocks (0x21, label, sub-blocks up to a 0 count), stray bytes
//   ...          0x2C, then the image descriptor:
//                  left (2), top (2), width (2), height (2),
//                  flags (1): 0x80 a local colour table follows, 0x40 interlaced,
//                             bits 0-2 its size code
//                3 * L local colour table, then the LZW image data
#include "gif/gif.h"

#include <algorithm>
#include <memory>

#include "gif/decoder.h"
#include "gif/outline.h"
#include "gif/pages_ahead_of_decoder.h"
#include "gif/reader.h"
#include "image/img.h"

namespace {

constexpr unsigned char kExtensionIntroducer = 0x21;

bool read_byte(FILE* file, uint8_t& value) { return std::fread(&value, 1, 1, file) == 1; }

bool read_u16(FILE* file, uint16_t& value) {
  unsigned char b[2];
  if (std::fread(b, 2, 1, file) != 1) return false;
  value = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

int32_t round_up(int32_t size, int32_t step) { return size % step == 0 ? size : size + step - size % step; }

constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kHasTransparency = 0x01;

// Passes over the label and sub-blocks of an extension; false when the file ends first.
// A graphic control extension sets *transparent (when asked for): its transparent index,
// or -1 when it declares none; and *disposal: what is done with its image once shown.
bool skip_extension(FILE* file, int* transparent, int* disposal) {
  uint8_t label, count;
  if (!read_byte(file, label)) return false;
  for (bool first = true;; first = false) {
    if (!read_byte(file, count)) return false;
    if (count == 0) return true;
    unsigned char data[255];
    if (std::fread(data, 1, count, file) != count) return false;
    if (first && transparent && label == kGraphicControlLabel && count >= 4) {
      *transparent = (data[0] & kHasTransparency) ? data[3] : -1;
      if (disposal) *disposal = (data[0] >> 2) & 7;
    }
  }
}

int32_t read_image_descriptor(_GIF_ImgDesc* desc, FILE* file, int* transparent, int* disposal = nullptr) {
  for (;;) {
    uint8_t byte;
    if (!read_byte(file, byte)) return kImgDescNoSeparator;
    if (byte == good_separator) break;
    // An extension is skipped whole, so a 0x2C inside it is not taken for the separator.
    if (byte == kExtensionIntroducer && !skip_extension(file, transparent, disposal)) return kImgDescNoSeparator;
  }
  if (!read_u16(file, desc->_left)) return kImgDescNoLeft;
  if (!read_u16(file, desc->_top)) return kImgDescNoTop;
  if (!read_u16(file, desc->_image_width)) return kImgDescNoWidth;
  if (!read_u16(file, desc->_image_height)) return kImgDescNoHeight;
  if (!read_byte(file, desc->_flags)) return kImgDescNoFlags;
  return 0;
}

// A new colour table of count entries from the file, or null when it is cut off.
_GIF_ColorEntry* read_color_table(FILE* file, long count) {
  auto* table = new _GIF_ColorEntry[static_cast<size_t>(count)];
  for (long i = 0; i < count; ++i) {
    if (read_GIF_ColorEntry(&table[i], file) != 0) {
      delete[] table;
      return nullptr;
    }
  }
  return table;
}

}  // namespace

int32_t read_GIF_Sig(_GIF_Sig* sig, FILE* file) { return std::fread(sig->_bytes, 6, 1, file) == 1 ? 0 : 1; }

int32_t read_GIF_ScrDesc(_GIF_ScrDesc* desc, FILE* file) {
  if (!read_u16(file, desc->_screen_width)) return 1;
  if (!read_u16(file, desc->_screen_height)) return 1;
  if (!read_byte(file, desc->_flags)) return 1;
  if (!read_byte(file, desc->_background)) return 1;
  if (!read_byte(file, desc->_aspect_ratio)) return 1;
  return 0;
}

int32_t read_GIF_ColorEntry(_GIF_ColorEntry* entry, FILE* file) {
  if (!read_byte(file, entry->_red)) return 1;
  if (!read_byte(file, entry->_green)) return 1;
  if (!read_byte(file, entry->_blue)) return 1;
  return 0;
}

int32_t read_GIF_ImgDesc(_GIF_ImgDesc* desc, FILE* file) { return read_image_descriptor(desc, file, nullptr); }

int32_t read_GIF_Image_Start(GifImageStart* start, FILE* file) {
  std::unique_ptr<_GIF_ColorEntry[]> global;
  long global_count = 0;

  _GIF_Sig sig;
  if (read_GIF_Sig(&sig, file) != 0) return kGifHeaderShort;
  _GIF_ScrDesc& screen = start->_screen;
  if (read_GIF_ScrDesc(&screen, file) != 0) return kGifHeaderShort;
  if (screen._flags & kGifHasColorTable) {
    global_count = gif_table_entries(screen._flags);
    global.reset(read_color_table(file, global_count));
    if (!global) return kGifGlobalTableShort;
  }

  _GIF_ImgDesc& image = start->_image;
  start->_transparent = -1;
  start->_disposal = 0;
  if (read_image_descriptor(&image, file, &start->_transparent, &start->_disposal) != 0) return kGifNoImage;
  if (image._image_width == 0 || image._image_height == 0) return kGifEmptyImage;
  std::unique_ptr<_GIF_ColorEntry[]> local;
  long local_count = 0;
  if (image._flags & kGifHasColorTable) {
    local_count = gif_table_entries(image._flags);
    local.reset(read_color_table(file, local_count));
    if (!local) return kGifLocalTableShort;
  }
  if (local) {
    start->_table = std::move(local);
    start->_entries = local_count;
  } else if (global) {
    start->_table.reset(new _GIF_ColorEntry[static_cast<size_t>(global_count)]);
    std::copy(global.get(), global.get() + global_count, start->_table.get());
    start->_entries = global_count;
  } else {
    start->_entries = 0;
  }
  start->_global = std::move(global);
  start->_global_entries = global_count;
  return 0;
}

int32_t read_GIF_First_Image(Img* img, FILE* file, GifImageStart* start, int32_t width_step, int32_t height_step,
                             FillListener* listener) {
  const int32_t read = read_GIF_Image_Start(start, file);
  if (read != 0) return read;
  return read_GIF_Image_Data(img, file, start, width_step, height_step, nullptr, listener);
}

int32_t read_GIF_Image_Data(Img* img, FILE* file, GifImageStart* start, int32_t width_step, int32_t height_step,
                            const unsigned char* map, FillListener* listener, SubBlockReader* bytes) {
  SubBlockReader own(file);
  SubBlockReader& blocks = bytes ? *bytes : own;
  // The code size is looked at before the picture is sized: a file that claims a huge
  // picture and holds no image data must not cost its memory.
  const int code_size = blocks.peek_byte();
  if (code_size < 0 || code_size < 2 || code_size > 9) {
    start->_table.reset();
    return code_size < 0 ? kDecoderNoCodeSize : kDecoderBadCodeSize;
  }

  const _GIF_ImgDesc& image = start->_image;
  const int32_t width = image._image_width, height = image._image_height;
  img->resize(round_up(width, width_step), round_up(height, height_step), 256);
  PagesAheadOfDecoder pages(*img, file, listener);
  set_decoder_host(file, img, (image._flags & kGifInterlaced) != 0, width, height, true, map,
                   &pages);  // resize zeroes it

  const int16_t result = decoder(image._image_width, blocks);
  out_listener = nullptr;  // the listeners go when this returns
  if (result != 0) {
    start->_table.reset();
    return result;
  }
  start->_arrived.resize(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) start->_arrived[static_cast<size_t>(y)] = row_pixels_arrived(y);
  return 0;
}

int32_t Read_GIF_Into_Img(Img* img, FILE* file, _GIF_ColorEntry** palette_out, long* count_out) {
  GifImageStart start;
  const int32_t result = read_GIF_First_Image(img, file, &start);
  if (result != 0) return result;
  *palette_out = start._table.release();  // the caller's, as designed
  *count_out = start._entries;
  return 0;
}
