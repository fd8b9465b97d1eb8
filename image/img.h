// The 8-bit indexed image with its palette, and its stored form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

class ImgColor {
 public:
  unsigned char _red = 0;
  unsigned char _green = 0;
  unsigned char _blue = 0;

  // 0, or 1, 2, 3 for the component (red, green, blue) that did not go through.
  int read(FILE* stream);
  int write(FILE* stream) const;
};

// Results of Img::read and Img::write (Img::load and Img::save add kImgCannotOpen).
enum ImgResult {
  kImgOk = 0,
  kImgWidthMissing = 1,
  kImgHeightMissing = 2,
  kImgColorCountMissing = 3,
  kImgPixelsShort = 4,
  kImgPaletteShort = 5,
  kImgBadHeader = 6,   // a negative width, height or colour count
  kImgNotFlushed = 7,  // Img::save: the file could not be closed with all its bytes
  kImgCannotOpen = 100,
};

// What each result means, in words: for messages of the tests and the fuzzers.
const char* img_result_text(int result);

class Img {
 public:
  int32_t _width = 0;
  int32_t _height = 0;
  int32_t _num_colors = 0;
  unsigned char* _pixels = nullptr;  // _width * _height palette indices, row after row
  ImgColor* _palette = nullptr;      // _num_colors entries
  size_t _mapped = 0;                // the bytes of the pixels' own mapping (0: they are from the heap)

  Img() = default;
  ~Img() { clear(); }
  Img(const Img&) = delete;
  Img& operator=(const Img&) = delete;

  void clear();
  // New buffers of the new size; what overlaps stays anchored at the top left and the
  // rest is index 0 (all of it when the image was empty). Negative sizes are taken as 0.
  void resize(int32_t width, int32_t height, int32_t num_colors);

  size_t pixel_count() const { return static_cast<size_t>(_width) * static_cast<size_t>(_height); }

  int read(FILE* stream);
  int write(FILE* stream) const;
  int load(const char* path);
  int save(const char* path) const;
};
