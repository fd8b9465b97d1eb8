/*
 * Builds the Wuffs library into this unit, limited to the modules named here, and wraps its GIF
 * decoder in one call. The macros must stand before the library's source is included, or it gives
 * declarations without bodies. Decoding goes from the image configuration to the buffers, the
 * frame configuration and the frame, and every failure leaves through one cleanup label.
 */
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include "wuffs_first_image.h"

#include <stdlib.h>
#include <string.h>

#include "wuffs-v0.4.c"

int wuffs_first_image(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, uint8_t** pixels) {
  int ok = 0;
  wuffs_gif__decoder* dec = malloc(sizeof__wuffs_gif__decoder());
  uint8_t* buffer = NULL;
  uint8_t* work = NULL;
  wuffs_base__image_config ic;
  wuffs_base__frame_config fc;
  wuffs_base__pixel_buffer pb;
  /* The reader only reads; Wuffs takes the bytes as writable for its own reasons. */
  wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader((uint8_t*)data, size, true);
  /* A status whose repr is not null is an error or a note, and either ends the decoding here. */
  if (!dec || wuffs_gif__decoder__initialize(dec, sizeof__wuffs_gif__decoder(), WUFFS_VERSION,
                                             WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED)
                  .repr)
    goto done;
  if (wuffs_gif__decoder__decode_image_config(dec, &ic, &src).repr) goto done;
  const uint32_t w = wuffs_base__pixel_config__width(&ic.pixcfg);
  const uint32_t h = wuffs_base__pixel_config__height(&ic.pixcfg);
  wuffs_base__pixel_config__set(&ic.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, w, h);
  /* 256 palette entries of 4 bytes make the 1024. The buffer is zeroed, so pixels the decoder does
     not write stay index 0. */
  const size_t length = 1024 + (size_t)w * h; /* the palette comes first */
  buffer = calloc(length, 1);
  if (!buffer ||
      wuffs_base__pixel_buffer__set_from_slice(&pb, &ic.pixcfg, wuffs_base__make_slice_u8(buffer, length)).repr)
    goto done;
  const uint64_t work_length = wuffs_gif__decoder__workbuf_len(dec).max_incl;
  /* malloc(0) may return NULL, which the next check would take for a failure. */
  work = malloc(work_length ? work_length : 1);
  if (!work || wuffs_gif__decoder__decode_frame_config(dec, &fc, &src).repr) goto done;
  if (wuffs_gif__decoder__decode_frame(dec, &pb, &src, WUFFS_BASE__PIXEL_BLEND__SRC,
                                       wuffs_base__make_slice_u8(work, work_length), NULL)
          .repr)
    goto done;
  /* Moves the indices to the start of the block, so that the caller can free the pointer it gets;
     the ranges may overlap, hence memmove. */
  memmove(buffer, buffer + 1024, (size_t)w * h);
  *width = w;
  *height = h;
  *pixels = buffer;
  /* The caller owns the block now; free(NULL) below does nothing. */
  buffer = NULL;
  ok = 1;
done:
  free(work);
  free(buffer);
  free(dec);
  return ok;
}
