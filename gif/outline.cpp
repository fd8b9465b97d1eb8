#include "gif/outline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gif/reader.h"
#include "image/fill_listener.h"
#include "image/img.h"
#include "image/interlaced_rows.h"

Img* out_img = nullptr;
int32_t out_width = 0;
int32_t out_height = 0;
int32_t current_line = 0;
int32_t last_line_pixels = 0;
namespace {
int32_t next_final_report = 1;  // the listener is told again once this many rows are final
}  // namespace
bool out_interlaced = false;
bool out_fresh = false;
const unsigned char* out_map = nullptr;
FillListener* out_listener = nullptr;

void set_decoder_host(FILE* file, Img* picture, bool interlaced) {
  set_decoder_host(file, picture, interlaced, picture->_width, picture->_height);
}

void set_decoder_host(FILE* file, Img* picture, bool interlaced, int32_t width, int32_t height, bool fresh,
                      const unsigned char* map, FillListener* listener) {
  out_map = map;
  out_listener = listener;
  next_final_report = listener ? listener->rows_every() : 0;
  reader_fptr = file;
  out_img = picture;
  out_width = std::min(width, picture->_width);
  out_height = std::min(height, picture->_height);
  current_line = 0;
  last_line_pixels = 0;
  out_interlaced = interlaced;
  out_fresh = fresh;
}

int out_line(const unsigned char* pixels, int length) {
  const int32_t row = out_interlaced ? interlaced_row(current_line, out_height) : current_line;
  if (current_line < INT32_MAX) ++current_line;  // a stream may hold more rows than that
  last_line_pixels = std::clamp(length, 0, out_width);
  if (row < 0 || row >= out_height || length <= 0) return 0;
  const size_t count = std::min(static_cast<size_t>(length), static_cast<size_t>(out_width));
  unsigned char* to = out_img->_pixels + static_cast<size_t>(row) * static_cast<size_t>(out_img->_width);
  if (out_map)
    for (size_t x = 0; x < count; ++x) to[x] = out_map[pixels[x]];
  else
    std::memcpy(to, pixels, count);
  // Rows are final in order, one by one; in an interlaced image only in its last pass (the
  // odd rows, top to bottom), by when the even rows above are there.
  if (next_final_report > 0 && !(out_interlaced && row % 2 == 0)) {
    const int32_t final = row + 1;
    if (final >= next_final_report) {
      const int32_t every = out_listener->rows_every();
      out_listener->rows_final(*out_img, final);
      next_final_report = (final / every + 1) * every;
    }
  }
  return 0;
}

bool out_done() { return current_line >= out_height; }

int32_t row_pixels_arrived(int32_t y) {
  if (y < 0 || y >= out_height) return 0;
  const int32_t k = out_interlaced ? interlaced_arrival(y, out_height) : y;
  if (k >= current_line) return 0;
  return k == current_line - 1 ? last_line_pixels : out_width;
}
