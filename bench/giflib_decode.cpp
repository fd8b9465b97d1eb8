// The decoding floor: giflib decodes the first image of a GIF file into memory, and
// nothing else happens.
//
//   giflib_decode <picture.gif> [--hash]
//
// With --hash it prints a hash of the indices, to check other decoders against.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/gif_read.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: giflib_decode <picture.gif> [--hash]\n");
    return 2;
  }
  int width, height;
  std::vector<unsigned char> pixels;
  std::string why;
  if (!giflib_first_image(argv[1], width, height, pixels, why, SIZE_MAX)) return 1;
  if (argc > 2 && std::strcmp(argv[2], "--hash") == 0) {
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the indices, row after row
    for (unsigned char p : pixels) hash = (hash ^ p) * 1099511628211ULL;
    std::printf("%dx%d %016llx\n", width, height, static_cast<unsigned long long>(hash));
  }
  return 0;
}
