#include "gif/other_formats.h"

#include <cstring>

namespace {

bool starts_with(const unsigned char* head, size_t n, const char* magic, size_t length) {
  return n >= length && std::memcmp(head, magic, length) == 0;
}

// Text: bytes a text file holds (printable ASCII, tabs, line ends, form feeds, and UTF-8's
// bytes from 0x80 on), and no signature of a GIF file.
bool plain_text(const unsigned char* head, size_t n) {
  if (n == 0 || starts_with(head, n, "GIF", 3)) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = head[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
    if (c == 0x7F) return false;
  }
  return true;
}

}  // namespace

const char* other_format(const unsigned char* head, size_t n) {
  if (starts_with(head, n, "\x89PNG\r\n\x1a\n", 8)) return "a PNG picture";
  if (starts_with(head, n, "\xFF\xD8\xFF", 3)) return "a JPEG picture";
  if (starts_with(head, n, "RIFF", 4) && n >= 12 && std::memcmp(head + 8, "WEBP", 4) == 0) return "a WebP picture";
  if (starts_with(head, n, "BM", 2) && n >= 14) return "a BMP picture";
  if (starts_with(head, n, "II*\0", 4) || starts_with(head, n, "MM\0*", 4)) return "a TIFF picture";
  if (plain_text(head, n)) return "plain text";
  return nullptr;
}
