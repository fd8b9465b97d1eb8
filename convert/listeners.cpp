/*
 * Starts work on a picture's rows while they are still being read: matching cells, counting
 * pixels, or preparing cells on a separate thread. Workers and counters are made when the first
 * rows or the picture are there, since they hold pointers into its pixels. Each take() then
 * finishes or hands over what was begun.
 */
#include "convert/listeners.h"

#include <utility>

#include "convert/cimg.h"
#include "convert/glyph_path.h"
#include "image/img.h"
#include "image/interlaced_rows.h"
#include "platform/tuning.h"
#include "platform/workers.h"

void MatchingListener::rows_final(const Img& picture, int32_t rows) {
  // The first call passes its rows to the constructor; later ones only raise the count. After
  // take() the pointer is null, so further rows would start a second matcher.
  if (!_choices)
    _choices =
        std::make_unique<LineChoices>(std::make_unique<CellSource>(picture._pixels, static_cast<size_t>(picture._width),
                                                                   _width, _height, _grid, _rule),
                                      _masks, rows);
  else
    _choices->rows_final(rows);
}

namespace {

// Whether the rows of a picture of width x height are worth listening for: to count them
// as they come, or to start at_first.
bool worth_listening(int32_t width, int32_t height, bool at_first) {
  // Widened before multiplying: 65535 x 65535 overflows 32 bits.
  const int64_t pixels = int64_t{width} * height;
  return pixels >= kPixelsWorthACounter || (at_first && pixels >= kPixelsWorthReadying);
}

}  // namespace

CountingListener::CountingListener(int32_t width, int32_t height, std::function<void(const Img&)> at_first)
    : FillListener(worth_listening(width, height, static_cast<bool>(at_first)) ? kRowsCountedAtOnce : 0, true),
      _width(width),
      _height(height),
      _at_first(std::move(at_first)),
      _count_ahead(int64_t{width} * height >= kPixelsWorthACounter) {}

PixelCounts CountingListener::take(const Img& picture, const std::vector<int32_t>& arrived) {
  if (_counted_as_arrived) {  // told only where there is a counter
    std::vector<int32_t> rest(arrived);
    const auto height = static_cast<int32_t>(rest.size());
    // Rows counted before the move get 0 so they aren't counted twice: with 3 of 16 counted, rows
    // 0, 8 and 4.
    for (int32_t y = 0; y < height; ++y)
      if (static_cast<size_t>(interlaced_arrival(y, height)) < *_counted_as_arrived) rest[static_cast<size_t>(y)] = 0;
    return _counter->finish_moved(rest);
  }
  if (_counter) return _counter->finish(arrived);
  return count_arrived(picture._pixels, static_cast<size_t>(picture._width), arrived);
}

void CountingListener::rows_final(const Img& picture, int32_t rows) {
  if (_count_ahead && !_counter)
    _counter =
        std::make_unique<RowCounter>(picture._pixels, static_cast<size_t>(picture._width), static_cast<size_t>(_width));
  // Emptied before the call, so it runs only once.
  if (const auto at_first = std::exchange(_at_first, {})) at_first(picture);
  if (_counter) _counter->rows_final(static_cast<size_t>(rows));
}

void CountingListener::rows_moving(const Img&) {
  if (_counter) _counted_as_arrived = _counter->halt();
}

void GreyReadying::begin(const Img& picture) {
  // Without a thread, the cells are made ready once the picture is read.
  _thread = start_worker(
      [this, pixels = picture._pixels, stride = static_cast<size_t>(picture._width)] { prepare(pixels, stride); });
}

std::unique_ptr<LineChoices> GreyReadying::take(const std::array<unsigned char, 256>& tones, long rows) {
  // The join makes the thread's writes to _choices and _cells visible here without a lock.
  wait();
  if (!_choices) return nullptr;
  _cells->set_tones(tones);  // before any worker may begin
  _choices->rows_final(rows);
  return std::move(_choices);
}

void GreyReadying::wait() {
  if (_thread.joinable()) _thread.join();
}

void GreyReadying::prepare(const unsigned char* pixels, size_t stride) {
  GlyphMasks masks;
  // Without glyphs _choices stays null, and take() returns null.
  if (!CharImg::Peek(glyph_file_path().c_str(), masks)) return;
  auto cells = std::make_unique<CellSource>(pixels, stride, _width, _height, _grid, _rule);
  // Kept before ownership moves, so take() can still set the tones.
  _cells = cells.get();
  _choices = std::make_unique<LineChoices>(std::move(cells), masks, 0, true);
}
