// A cell of shades through a table of tones: each of its kCellPixels darknesses looked up,
// the rest of its kShadeCellBytes zeroes.
#pragma once

#include <array>

using ToneTable = std::array<unsigned char, 256>;

void tone_cell(const unsigned char* cell, const ToneTable& tones, unsigned char* out);
