/*
 * Delivers decoded rows to the picture and remembers how far decoding got. set_decoder_host resets
 * the shared globals for one image; out_line then takes a row per call, works out its picture row,
 * writes the pixels and may notify the watcher. Afterwards row_pixels_arrived answers from the
 * same counters, so ask it before the next set_decoder_host.
 */
#include "gif/outline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gif/reader.h"
#include "image/img.h"

Img* out_img = nullptr;
int32_t out_width = 0;
int32_t out_height = 0;
int32_t current_line = 0;
int32_t last_line_pixels = 0;
namespace {
int32_t next_final_report = 1;  // the watcher is told again once this many rows are final
}  // namespace
bool out_interlaced = false;
bool out_fresh = false;
const unsigned char* out_map = nullptr;
FinalRowsWatcher final_rows_watcher = nullptr;
void* final_rows_context = nullptr;
int32_t final_rows_every = 1;
bool final_rows_any_order = false;

// The period is kept at 1 or more because out_line divides by it. Call this before
// set_decoder_host, which takes its first reporting threshold from the period.
void watch_final_rows(FinalRowsWatcher watcher, void* context, int32_t every, bool any_order) {
  final_rows_watcher = watcher;
  final_rows_context = context;
  final_rows_every = std::max(every, 1);
  final_rows_any_order = any_order;
}

void set_decoder_host(FILE* file, Img* picture, bool interlaced) {
  set_decoder_host(file, picture, interlaced, picture->_width, picture->_height);
}

void set_decoder_host(FILE* file, Img* picture, bool interlaced, int32_t width, int32_t height, bool fresh,
                      const unsigned char* map) {
  out_map = map;
  next_final_report = final_rows_every;
  reader_fptr = file;
  out_img = picture;
  // Capping at the picture's size is what lets out_line check against out_width and out_height
  // alone and still stay inside the pixel buffer.
  out_width = std::min(width, picture->_width);
  out_height = std::min(height, picture->_height);
  current_line = 0;
  last_line_pixels = 0;
  out_interlaced = interlaced;
  out_fresh = fresh;
}

// Subtracts each pass's row count from k until k falls inside a pass. With height 10 the passes
// hold 2, 1, 2 and 5 rows, so k = 4 becomes 2, then 1, and gives row 2 + 4 * 1 = 6.
int32_t interlaced_row(int32_t k, int32_t height) {
  // Pass 1: rows 0, 8, 16, ...; pass 2: 4, 12, ...; pass 3: 2, 6, ...; pass 4: 1, 3, ...
  const int32_t pass1 = (height + 7) / 8;
  if (k < pass1) return 8 * k;
  k -= pass1;
  const int32_t pass2 = (height + 3) / 8;
  if (k < pass2) return 4 + 8 * k;
  k -= pass2;
  const int32_t pass3 = (height + 1) / 4;
  if (k < pass3) return 2 + 4 * k;
  k -= pass3;
  return k < height / 2 ? 1 + 2 * k : height;
}

int out_line(const unsigned char* pixels, int length) {
  const int32_t row = out_interlaced ? interlaced_row(current_line, out_height) : current_line;
  if (current_line < INT32_MAX) ++current_line;  // a stream may hold more rows than that
  last_line_pixels = std::clamp(length, 0, out_width);
  // The row is already counted here, so empty or surplus rows still advance current_line.
  if (row < 0 || row >= out_height || length <= 0) return 0;
  const size_t count = std::min(static_cast<size_t>(length), static_cast<size_t>(out_width));
  // The stride is the picture's width, which may exceed out_width.
  unsigned char* to = out_img->_pixels + static_cast<size_t>(row) * static_cast<size_t>(out_img->_width);
  if (out_map)
    for (size_t x = 0; x < count; ++x) to[x] = out_map[pixels[x]];
  else
    std::memcpy(to, pixels, count);
  // Rows are final in order, one by one; in an interlaced image only in its last pass (the
  // odd rows, top to bottom), by when the even rows above are there.
  if (final_rows_watcher && !(out_interlaced && row % 2 == 0)) {
    const int32_t final = row + 1;
    if (final >= next_final_report) {
      final_rows_watcher(final_rows_context, *out_img, final);
      // The next multiple of the period above final. Interlaced rows raise final by 2, so with
      // period 5 the report comes at 6 and the next threshold is 10.
      next_final_report = (final / final_rows_every + 1) * final_rows_every;
    }
  }
  return 0;
}

bool out_done() { return current_line >= out_height; }

// The remainder of y tells its pass, and the sizes of the earlier passes are added: with height
// 10, row 6 gives 2 + 1 + 6 / 4 = 4.
int32_t interlaced_arrival(int32_t y, int32_t height) {
  const int32_t pass1 = (height + 7) / 8, pass2 = (height + 3) / 8, pass3 = (height + 1) / 4;
  if (y % 8 == 0) return y / 8;
  if (y % 8 == 4) return pass1 + y / 8;
  if (y % 4 == 2) return pass1 + pass2 + y / 4;
  return pass1 + pass2 + pass3 + y / 2;
}

int32_t row_pixels_arrived(int32_t y) {
  if (y < 0 || y >= out_height) return 0;
  const int32_t k = out_interlaced ? interlaced_arrival(y, out_height) : y;
  if (k >= current_line) return 0;
  return k == current_line - 1 ? last_line_pixels : out_width;
}
