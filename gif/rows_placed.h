// The rows a straight decoding left one after the other, put where the picture has them:
// an interlaced image's in their order, and every row spread to the picture's row length.
// What this costs is bounded by the rows that came, however many the image claims.
#pragma once

#include <cstddef>
#include <cstdint>

// An interlaced image's rows, width bytes each, from the order they arrived in to the
// picture's, in place. Of the height rows, the first `arrived` hold what came and the rest
// are zeroes still.
void unweave(unsigned char* pic, size_t width, size_t height, size_t arrived);

// The image's rows, width bytes each, spread to rows of stride bytes, in place: rows
// [0, rows) hold the image's, or, of an interlaced one put in place, those that arrived of
// its `arrived` first (the rest are zeroes).
void spread_rows(unsigned char* pic, size_t width, size_t stride, size_t rows, bool interlaced, size_t arrived);
