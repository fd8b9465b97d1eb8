// The LZW decoder of GIF image data. It reads the data from reader_fptr, sub-block by
// sub-block, and pushes every completed row to out_line(); set_decoder_host() points it at
// the file and the picture, which it knows no more of.
#pragma once

#include <cstdint>

enum DecoderResult : int16_t {
  kDecoderOk = 0,
  kDecoderNoCodeSize = -1,    // the code-size byte is missing
  kDecoderNoMemory = -10,     // no row buffer
  kDecoderBadCodeSize = -20,  // code size outside 2 to 9
  kDecoderBadWidth = -30,     // a row width below 1
};

class SubBlockReader;

// Decodes one image of rows of linewidth pixels from reader_fptr, delivering each row
// through out_line(): 0 at the end code or when the data runs out (the rows completed so
// far are delivered), else a negative result.
int16_t decoder(int32_t linewidth);
// The same from the bytes of a reader, which then stands after what the decoding read.
int16_t decoder(int32_t linewidth, SubBlockReader& blocks);
