// Files that are plainly not GIF files, told by their first bytes: read as one, such a file
// could only give a wrong picture or a misleading error.
#pragma once

#include <cstddef>

// The bytes a file is told by at most.
constexpr size_t kFormatHeadBytes = 512;

// What the file whose first n bytes are head is ("a PNG picture", "a JPEG picture", "a WebP
// picture", "a BMP picture", "a TIFF picture", "plain text"), or null for any other file,
// which is read as a GIF file with no test of its signature, as designed.
const char* other_format(const unsigned char* head, size_t n);
