// Reading the first image of a GIF file into the picture.
#pragma once

#include <cstdint>
#include <cstdio>

class Img;

struct _GIF_Sig {
  char _bytes[6];  // "GIF87a" or "GIF89a"; never examined
};

struct _GIF_ScrDesc {
  uint16_t _screen_width;
  uint16_t _screen_height;
  uint8_t _flags;  // 0x80: a global colour table follows; bits 0-2: its size code
  uint8_t _background;
  uint8_t _aspect_ratio;
};

struct _GIF_ColorEntry {
  uint8_t _red;
  uint8_t _green;
  uint8_t _blue;
};

struct _GIF_ImgDesc {
  uint8_t _separator;  // consumed by the scan, left unset
  uint16_t _left;
  uint16_t _top;
  uint16_t _image_width;
  uint16_t _image_height;
  uint8_t _flags;  // 0x80: a local colour table follows; 0x40: interlaced; bits 0-2: size code
};

constexpr unsigned char good_separator = ',';

// Results of Read_GIF_Into_Img besides 0 and the decoder's own (-1, -10, -20).
enum GifResult : int32_t {
  kGifHeaderShort = 1,            // shorter than the signature and screen descriptor
  kGifGlobalTableShort = -2001,
  kGifNoImage = -2002,            // no image descriptor, or it (or an extension) is cut off
  kGifEmptyImage = -2003,         // image width or height 0
  kGifLocalTableShort = -2004,
};

int32_t read_GIF_Sig(_GIF_Sig* sig, FILE* file);
int32_t read_GIF_ScrDesc(_GIF_ScrDesc* desc, FILE* file);
int32_t read_GIF_ColorEntry(_GIF_ColorEntry* entry, FILE* file);
// Passes over extension blocks and stray bytes up to the image separator, then reads the
// descriptor: 0, or -6000 (no separator) to -6005 (the field that did not arrive).
int32_t read_GIF_ImgDesc(_GIF_ImgDesc* desc, FILE* file);

// On success (0) the colour table in force (new[]; null when there is none) and its
// entry count are handed back; on failure both places keep their values.
int32_t Read_GIF_Into_Img(Img* img, FILE* file, _GIF_ColorEntry** palette_out, long* count_out);
