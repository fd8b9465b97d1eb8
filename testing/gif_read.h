// Reading GIF bytes into a picture, ours and giflib's, for tests, fuzzers and benchmarks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Pictures larger than this are read but their pixels are not kept for comparison.
constexpr size_t kMaxComparedPixels = 256u << 20;

struct ReadResult {
  int result = 0;
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  long table_entries = -1;  // handed back on success
  bool table = false;       // a table was handed back
};

// Read_GIF_Into_Img over a memory stream, the picture first sized 10 x 10 as the driver does.
ReadResult read_gif_bytes(const std::vector<unsigned char>& bytes);

// The size the GIF's first image descriptor claims; false when the records up to its data
// cannot be read.
bool claimed_gif_size(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
// The pixel count it claims, or 0 when they cannot be read. Lets a caller pass over pictures
// too large for its memory.
size_t claimed_gif_pixels(const uint8_t* data, size_t size);

// What giflib finds of the first image besides its pixels.
struct GiflibColours {
  std::vector<std::array<unsigned char, 3>> table;  // the table in force, red, green, blue
  int transparent = -1;                             // of the last control block before it
};

// giflib's first image (rows in image order), or false, with giflib's reason, when giflib
// cannot decode it or it holds more than max_pixels.
bool giflib_first_image(const std::vector<unsigned char>& bytes, int& width, int& height,
                        std::vector<unsigned char>& pixels, std::string& why, size_t max_pixels = kMaxComparedPixels);
bool giflib_first_image(const std::vector<unsigned char>& bytes, int& width, int& height,
                        std::vector<unsigned char>& pixels, GiflibColours& colours, std::string& why);
// The same, read by giflib from the file itself.
bool giflib_first_image(const char* path, int& width, int& height, std::vector<unsigned char>& pixels, std::string& why,
                        size_t max_pixels = kMaxComparedPixels);

class Img;
// The picture as designed: the first image read into its whole cells (the picture first
// 10 x 10), ink wherever the index is not 0. Read_GIF_Into_Img's result.
int32_t read_designed_picture(FILE* file, Img& picture);
