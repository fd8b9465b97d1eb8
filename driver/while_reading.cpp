/*
 * Does matching, counting and preparation beside the decoder, which reports final rows through a
 * callback with the object as its context. ChoicesWhileReading and CountsWhileReading share that
 * one registration, while GreyWhileReading runs a thread of its own. In each, take() first
 * detaches or joins, then hands over the result.
 */
#include "driver/while_reading.h"

#include <utility>

#include "convert/cimg.h"
#include "convert/glyph_path.h"
#include "gif/outline.h"
#include "image/img.h"
#include "platform/tuning.h"
#include "platform/workers.h"

// When the glyphs do not load, nothing is watched and take() returns null.
void ChoicesWhileReading::watch(const std::string& glyph_path) {
  if (CharImg::Peek(glyph_path.c_str(), _masks)) watch_final_rows(rows_final, this, kCellHeight);
}

std::unique_ptr<LineChoices> ChoicesWhileReading::take() {
  // Detached first, since a report after the move would find _choices null and begin anew.
  stop_watching();
  return std::move(_choices);
}

void ChoicesWhileReading::rows_final(void* self, const Img& picture, int32_t rows) {
  auto* me = static_cast<ChoicesWhileReading*>(self);
  if (!me->_choices)
    me->_choices =
        std::make_unique<LineChoices>(std::make_unique<CellSource>(picture._pixels, static_cast<size_t>(picture._width),
                                                                   me->_width, me->_height, me->_grid, me->_mode),
                                      me->_masks, rows);
  else
    me->_choices->rows_final(rows);
}

void ChoicesWhileReading::stop_watching() {
  // Gives up the registration if it is still this object's, so a late destructor cannot remove
  // another watcher.
  if (final_rows_context == this) watch_final_rows(nullptr, nullptr, 1);
}


void CountsWhileReading::watch(std::function<void(const Img&)> at_first) {
  const int64_t pixels = int64_t{_width} * _height;
  _count_ahead = pixels >= kPixelsWorthACounter;
  // Unwatched pictures are counted whole in take().
  if (!_count_ahead && !(at_first && pixels >= kPixelsWorthReadying)) return;
  _at_first = std::move(at_first);
  watch_final_rows(rows_final, this, kRowsCountedAtOnce, true);  // counts care for no order
}

PixelCounts CountsWhileReading::take(const Img& picture, const std::vector<int32_t>& arrived) {
  stop_watching();
  if (_counted_as_arrived) {  // told only where there is a counter
    std::vector<int32_t> rest(arrived);
    const auto height = static_cast<int32_t>(rest.size());
    // Rows counted before the move are set to 0 so that they are not counted twice. With 4 counted
    // of a 32-row interlaced GIF, those are rows 0, 8, 16 and 24.
    for (int32_t y = 0; y < height; ++y)
      if (static_cast<size_t>(interlaced_arrival(y, height)) < *_counted_as_arrived) rest[static_cast<size_t>(y)] = 0;
    return _counter->finish_moved(rest);
  }
  if (_counter) return _counter->finish(arrived);
  return count_arrived(picture._pixels, static_cast<size_t>(picture._width), arrived);
}

void CountsWhileReading::rows_final(void* self, const Img& picture, int32_t rows) {
  auto* me = static_cast<CountsWhileReading*>(self);
  // A negative number is a signal: counting must halt before the pixels move under it.
  if (rows < 0) {  // the rows told of so far move to their places
    if (me->_counter) me->_counted_as_arrived = me->_counter->halt();
    return;
  }
  if (me->_count_ahead && !me->_counter)
    me->_counter = std::make_unique<RowCounter>(picture._pixels, static_cast<size_t>(picture._width),
                                                static_cast<size_t>(me->_width));
  // Emptied before the call, so it runs once.
  if (const auto at_first = std::exchange(me->_at_first, {})) at_first(picture);
  if (me->_counter) me->_counter->rows_final(static_cast<size_t>(rows));
}

void CountsWhileReading::stop_watching() {
  if (final_rows_context == this) watch_final_rows(nullptr, nullptr, 1);
}

void GreyWhileReading::begin(const Img& picture) {
  // Without a thread, the cells are made ready once the picture is read.
  _thread = start_worker(
      [this, pixels = picture._pixels, stride = static_cast<size_t>(picture._width)] { prepare(pixels, stride); });
}

std::unique_ptr<LineChoices> GreyWhileReading::take(const std::array<unsigned char, 256>& tones, long rows) {
  // Joining first makes the thread's results visible here; they are null when no thread started or
  // the glyphs did not load.
  wait();
  if (!_choices) return nullptr;
  _cells->set_tones(tones);  // before any worker may begin
  _choices->rows_final(rows);
  return std::move(_choices);
}

void GreyWhileReading::wait() {
  // Not joinable when no thread started or it was already joined, so the destructor may repeat
  // this after take().
  if (_thread.joinable()) _thread.join();
}

void GreyWhileReading::prepare(const unsigned char* pixels, size_t stride) {
  GlyphMasks masks;
  if (!CharImg::Peek(glyph_file_path().c_str(), masks)) return;
  auto cells = std::make_unique<CellSource>(pixels, stride, _width, _height, _grid, InkMode::kGrey);
  // Kept before ownership moves into _choices, so that take() can still set the tones. The 0 below
  // says no row is final yet.
  _cells = cells.get();
  _choices = std::make_unique<LineChoices>(std::move(cells), masks, 0, true);
}
