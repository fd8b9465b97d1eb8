// A band of cells packed at once: the row of cells of one text line.
#pragma once

#include <cstddef>

#include "convert/picture/cell_bits.h"

// The cells whose top left pixels are p, p + 8, ..., p + 8 * (count - 1), in rows stride
// bytes apart: out[i] is pack_cell(p + 8 * i, stride, paper), found 32 pixels at a time where
// the processor has AVX2.
void pack_band(const unsigned char* p, size_t stride, long count, CellBits* out, Paper paper = {});

// Of darkness, where every pixel of the band's count cells is black (255) or white (0): the
// cells packed as pack_band packs them (black is ink), and true; else false, and out is left
// in any state. The pixels are looked at once, as they are packed.
bool pack_band_of_black_and_white(const unsigned char* p, size_t stride, long count, CellBits* out);

// Each of count cells, whose top left pixels are p, p + 8, ..., as its 112 values row after
// row in 128 bytes (the rest zeroes), into cells one after the other: with AVX-512, eight
// cells at a time, the rows' 8 bytes turned from the band's order into the cells'.
void copy_band_into_cells(const unsigned char* p, size_t stride, long count, unsigned char* cells);
