// Where one keystroke ends in the bytes a terminal sends: an escape sequence or a
// UTF-8 character counts as one keystroke.
#pragma once

#include <cstddef>

// The length of the first keystroke in buf[0..n), or 0 when it is not complete yet and
// more bytes may still come. With more_may_come false, what is there is taken as it is.
size_t keystroke_length(const unsigned char* buf, size_t n, bool more_may_come);
