// The decoding floor: giflib decodes the first image of a GIF file into memory, and
// nothing else happens.
//
//   giflib_decode <picture.gif>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/gif_read.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: giflib_decode <picture.gif>\n");
    return 2;
  }
  int width, height;
  std::vector<unsigned char> pixels;
  std::string why;
  return giflib_first_image(argv[1], width, height, pixels, why, SIZE_MAX) ? 0 : 1;
}
