/* The fastest decoding floor we know: Wuffs decodes the first image of a GIF file into
 * memory (palette indices), and nothing else happens. For comparisons only; the program
 * never uses it.
 *
 *   wuffs_decode <picture.gif> [--hash]
 *
 * With --hash it prints a hash of the indices, to check them against giflib_decode's. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wuffs_first_image.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: wuffs_decode <picture.gif> [--hash]\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 1;
  size_t capacity = 1 << 20, size = 0;
  uint8_t* data = malloc(capacity);
  for (size_t got; (got = fread(data + size, 1, capacity - size, f)) > 0;) {
    size += got;
    if (size == capacity) data = realloc(data, capacity *= 2);
  }
  fclose(f);
  uint32_t w, h;
  uint8_t* pixels;
  if (!wuffs_first_image(data, size, &w, &h, &pixels)) return 1;
  if (argc > 2 && strcmp(argv[2], "--hash") == 0) {
    uint64_t hash = 14695981039346656037ULL; /* FNV-1a over the indices, row after row */
    for (size_t i = 0; i < (size_t)w * h; ++i) hash = (hash ^ pixels[i]) * 1099511628211ULL;
    printf("%ux%u %016llx\n", w, h, (unsigned long long)hash);
  }
  free(pixels);
  free(data);
  return 0;
}
