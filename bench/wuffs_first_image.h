/* The first image of a GIF file decoded by Wuffs into palette indices, for comparisons. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes the GIF bytes; on success (1) *pixels is a malloc'd width x height picture of
 * indices, row after row, which the caller frees. 0 when Wuffs cannot decode it. */
int wuffs_first_image(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, uint8_t** pixels);

#ifdef __cplusplus
}
#endif
