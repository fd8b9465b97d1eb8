// Reading the first image of a GIF file into the picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

class FillListener;
class Img;
class SubBlockReader;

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

// Flag bits of the screen and image descriptors.
constexpr uint8_t kGifHasColorTable = 0x80;  // a colour table follows
constexpr uint8_t kGifInterlaced = 0x40;     // image descriptor only
constexpr uint8_t kGifSizeCodeMask = 0x07;   // the table holds 2 << size code entries

// The entry count of the colour table that the descriptor flags announce.
inline long gif_table_entries(uint8_t flags) { return 2L << (flags & kGifSizeCodeMask); }

// Results of read_GIF_ImgDesc: the separator, or the field, that did not arrive.
enum ImgDescResult : int32_t {
  kImgDescNoSeparator = -6000,
  kImgDescNoLeft = -6001,
  kImgDescNoTop = -6002,
  kImgDescNoWidth = -6003,
  kImgDescNoHeight = -6004,
  kImgDescNoFlags = -6005,
};

// Results of Read_GIF_Into_Img besides 0 and the decoder's own (-1, -10, -20).
enum GifResult : int32_t {
  kGifHeaderShort = 1,  // shorter than the signature and screen descriptor
  kGifGlobalTableShort = -2001,
  kGifNoImage = -2002,     // no image descriptor, or it (or an extension) is cut off
  kGifEmptyImage = -2003,  // image width or height 0
  kGifLocalTableShort = -2004,
};

int32_t read_GIF_Sig(_GIF_Sig* sig, FILE* file);
int32_t read_GIF_ScrDesc(_GIF_ScrDesc* desc, FILE* file);
int32_t read_GIF_ColorEntry(_GIF_ColorEntry* entry, FILE* file);
// Passes over extension blocks and stray bytes up to the image separator, then reads the
// descriptor: 0 or an ImgDescResult.
int32_t read_GIF_ImgDesc(_GIF_ImgDesc* desc, FILE* file);

// Everything before the first image's LZW data.
struct GifImageStart {
  _GIF_ScrDesc _screen;
  _GIF_ImgDesc _image;
  std::unique_ptr<_GIF_ColorEntry[]> _table;   // the table in force, null when there is none
  long _entries = 0;                           // its entry count
  std::unique_ptr<_GIF_ColorEntry[]> _global;  // the global table, for later frames
  long _global_entries = 0;
  // Of the last graphic control extension before the image: its transparent index, or -1;
  // and what is done with the image once shown (0 to 3).
  int _transparent = -1;
  int _disposal = 0;
  // Once the image is read: how many pixels of each of its rows arrived (a file cut short
  // leaves the rest unknown).
  std::vector<int32_t> _arrived;
};

// Reads the records up to the first image's LZW data, leaving the file there: 0, or one
// of the GifResults (nothing is then left to release).
int32_t read_GIF_Image_Start(GifImageStart* start, FILE* file);

// Read_GIF_Into_Img, handing back all that came before the image data (on failure, without
// the table). With steps above
// 1 the picture is sized at once to the next multiples of them, the image in its top
// left and the rest index 0: as sizing it to the image and enlarging it after would
// leave it, without a second picture.
int32_t read_GIF_First_Image(Img* img, FILE* file, GifImageStart* start, int32_t width_step = 1,
                             int32_t height_step = 1, FillListener* listener = nullptr);
// Its second half, once read_GIF_Image_Start has read the records: the image data, every
// pixel written as map[index] (as it is, when map is null), the listener (if any) told as
// the picture fills. The same results. The data is read from bytes, when given (what
// follows it can then be read from there too), else from the file.
int32_t read_GIF_Image_Data(Img* img, FILE* file, GifImageStart* start, int32_t width_step, int32_t height_step,
                            const unsigned char* map, FillListener* listener = nullptr,
                            SubBlockReader* bytes = nullptr);

// On success (0) the colour table in force (new[]; null when there is none) and its
// entry count are handed back; on failure both places keep their values.
int32_t Read_GIF_Into_Img(Img* img, FILE* file, _GIF_ColorEntry** palette_out, long* count_out);
