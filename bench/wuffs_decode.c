// The fastest decoding floor we know: Wuffs decodes the first image of a GIF file into
// memory (palette indices), and nothing else happens. For comparisons only; the program
// never uses it.
//
//   wuffs_decode <picture.gif> [--hash]
//
// With --hash it prints a hash of the indices, to check them against giflib_decode's.
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wuffs-v0.4.c"

static int read_whole(const char* path, uint8_t** data, size_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  size_t cap = 1 << 20, n = 0;
  uint8_t* buf = malloc(cap);
  for (;;) {
    if (n == cap) buf = realloc(buf, cap *= 2);
    const size_t got = fread(buf + n, 1, cap - n, f);
    if (got == 0) break;
    n += got;
  }
  fclose(f);
  *data = buf;
  *size = n;
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: wuffs_decode <picture.gif> [--hash]\n");
    return 2;
  }
  uint8_t* data;
  size_t size;
  if (!read_whole(argv[1], &data, &size)) return 1;

  wuffs_gif__decoder* dec = malloc(sizeof__wuffs_gif__decoder());
  if (wuffs_gif__decoder__initialize(dec, sizeof__wuffs_gif__decoder(), WUFFS_VERSION,
                                     WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED)
          .repr)
    return 1;
  wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader(data, size, true);
  wuffs_base__image_config ic;
  if (wuffs_gif__decoder__decode_image_config(dec, &ic, &src).repr) return 1;
  const uint32_t w = wuffs_base__pixel_config__width(&ic.pixcfg);
  const uint32_t h = wuffs_base__pixel_config__height(&ic.pixcfg);
  wuffs_base__pixel_config__set(&ic.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, w, h);
  const size_t pixels_len = 1024 + (size_t)w * h;
  uint8_t* pixels = calloc(pixels_len, 1);
  wuffs_base__pixel_buffer pb;
  if (!pixels ||
      wuffs_base__pixel_buffer__set_from_slice(&pb, &ic.pixcfg, wuffs_base__make_slice_u8(pixels, pixels_len)).repr)
    return 1;
  const uint64_t work_len = wuffs_gif__decoder__workbuf_len(dec).max_incl;
  uint8_t* work = malloc(work_len ? work_len : 1);
  wuffs_base__frame_config fc;
  if (wuffs_gif__decoder__decode_frame_config(dec, &fc, &src).repr) return 1;
  const wuffs_base__status st = wuffs_gif__decoder__decode_frame(dec, &pb, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                                                                 wuffs_base__make_slice_u8(work, work_len), NULL);
  if (st.repr) {
    fprintf(stderr, "wuffs_decode: %s\n", st.repr);
    return 1;
  }
  if (argc > 2 && strcmp(argv[2], "--hash") == 0) {
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the indices, row after row
    for (size_t i = 0; i < (size_t)w * h; ++i) hash = (hash ^ pixels[1024 + i]) * 1099511628211ULL;
    printf("%ux%u %016llx\n", w, h, (unsigned long long)hash);
  }
  return 0;
}
