// What each result of the GIF reader and the LZW decoder means, in words: for messages of
// the tests and the fuzzers (the codes themselves stay as they are).
#pragma once

#include <cstdint>

// "ok" for 0; a text for every result the reader and the decoder give; "unknown result"
// for any other number.
const char* gif_result_text(int32_t result);
