// The designed decoder's byte source: the GIF stream, one byte at a time.
#pragma once

#include "gif/reader.h"

// The next byte, 0 to 255, or -1 when none arrives (end of file or read error).
int get_byte();
