// Reading GIF bytes into a picture, ours and giflib's, for tests.
#pragma once

#include <cstddef>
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

class Img;

// Reads the bytes into the picture as the driver does and enlarges it to whole cells;
// false (the picture then unusable) when they are no readable GIF.
bool read_cell_picture(const std::vector<unsigned char>& bytes, Img& picture);

// giflib's first image (rows in image order), or false when giflib cannot decode it.
bool giflib_first_image(const std::vector<unsigned char>& bytes, int& width, int& height,
                        std::vector<unsigned char>& pixels, std::string& why);
