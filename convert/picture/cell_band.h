// A band of cells packed at once: the row of cells of one text line.
#pragma once

#include <cstddef>

#include "convert/picture/cell_bits.h"

// The cells whose top left pixels are p, p + 8, ..., p + 8 * (count - 1), in rows stride
// bytes apart: out[i] is pack_cell(p + 8 * i, stride, paper), found 32 pixels at a time where
// the processor has AVX2.
void pack_band(const unsigned char* p, size_t stride, long count, CellBits* out, Paper paper = {});
