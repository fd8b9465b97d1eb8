// The LZW decoder exactly as designed, kept to check the program's decoder against.
#pragma once

#include <cstdint>

// Reads from reader_fptr through get_byte() and delivers rows through out_line(), with the
// results of decoder().
int16_t reference_decoder(int32_t linewidth);
int16_t reference_get_next_code();
