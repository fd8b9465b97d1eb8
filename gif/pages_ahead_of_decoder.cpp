#include "gif/pages_ahead_of_decoder.h"

#include <sys/stat.h>

#include "image/img.h"
#include "platform/tuning.h"

namespace {

// The bytes of a file after where it is read (0 for a pipe, or a stream in memory).
size_t bytes_left(FILE* file) {
  struct stat status;
  const int fd = file ? fileno(file) : -1;
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  const long at = std::ftell(file);
  return at >= 0 && status.st_size > at ? static_cast<size_t>(status.st_size - at) : 0;
}

// Whether the rest of the file could fill the picture's bytes at the rate pages are made
// ahead for.
bool dense(size_t bytes, FILE* file) { return bytes / kPixelsPerByteAhead < bytes_left(file); }

}  // namespace

PagesAheadOfDecoder::PagesAheadOfDecoder(const Img& picture, FILE* file, FillListener* rows)
    : FillListener(rows ? rows->rows_every() : 0, rows && rows->any_order(),
                   dense(picture.pixel_count(), file) ? kPagesStep : 0),
      _rows(rows),
      _ahead(picture._pixels, placed_every() ? picture._mapped : 0, picture.pixel_count(), kBytesAhead) {}

void PagesAheadOfDecoder::rows_final(const Img& picture, int32_t rows) {
  if (_rows) _rows->rows_final(picture, rows);
}

void PagesAheadOfDecoder::rows_moving(const Img& picture) {
  if (_rows) _rows->rows_moving(picture);
}

void PagesAheadOfDecoder::pixels_placed(size_t placed) { _ahead.allow(placed + kBytesAhead); }
