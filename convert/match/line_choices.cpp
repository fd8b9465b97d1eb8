#include "convert/match/line_choices.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <iterator>
#include <system_error>

#include "convert/match/cell_band.h"
#include "convert/cimg.h"
#include "gif/outline.h"
#include "image/img.h"

namespace {

// Below this many cells a second thread costs more to start than it saves.
constexpr long kWorkerCells = 4096;

bool two_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  return CPU_COUNT(&set) >= 2;
}

}  // namespace

LineChoices::LineChoices(const unsigned char* pixels, size_t stride, long columns, long lines, const GlyphMasks& masks,
                         long rows_final)
    : _pixels(pixels),
      _stride(stride),
      _columns(columns),
      _lines(lines),
      _masks(masks),
      _own(columns, lines),
      _found(new Choice[static_cast<size_t>(columns) * static_cast<size_t>(lines)]),
      _line_found(static_cast<size_t>(lines)),
      _rows_final(rows_final) {
  if (columns * lines < kWorkerCells || !two_processors()) return;
  // Signals belong to the main thread, whose handlers give the terminal back: the worker
  // takes none of them.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  _workers.emplace(columns, lines);
  try {
    _worker = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the main thread finds every line itself.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

LineChoices::~LineChoices() {
  if (!_worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
  }
  _changed.notify_all();
  _worker.join();
}

bool LineChoices::fits(const unsigned char* pixels, size_t stride, long columns, long lines,
                       const GlyphMasks& masks) const {
  return pixels == _pixels && stride == _stride && columns == _columns && lines == _lines &&
         std::equal(std::begin(masks._glyph), std::end(masks._glyph), std::begin(_masks._glyph));
}

void LineChoices::rows_final(long rows) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _rows_final = rows;
  }
  if (has_worker()) _changed.notify_all();
}

bool LineChoices::may_begin() const { return _next < _lines && (_next + 1) * kCellHeight <= _rows_final; }

void LineChoices::find(long line, Matcher& matcher) {
  pack_band(_pixels + static_cast<size_t>(line) * kCellHeight * _stride, _stride, _columns, matcher.band.data());
  Choice* out = _found.get() + static_cast<size_t>(line) * static_cast<size_t>(_columns);
  for (long column = 0; column < _columns; ++column) {
    const CellChoice choice = matcher.cache.choose(matcher.band[static_cast<size_t>(column)], _masks);
    out[column] = {static_cast<uint8_t>(choice._code | (choice._shown_glyph < 0 ? 0 : kShown))};
  }
}

void LineChoices::work() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    _changed.wait(lock, [this] { return _stop || _next >= _lines || may_begin(); });
    if (_stop || _next >= _lines) return;
    const long line = _next++;
    lock.unlock();
    find(line, *_workers);
    lock.lock();
    _line_found[static_cast<size_t>(line)] = true;
    _changed.notify_all();
  }
}

const LineChoices::Choice* LineChoices::take(long line) {
  std::unique_lock<std::mutex> lock(_mutex);
  while (!_line_found[static_cast<size_t>(line)]) {
    // Rather than wait, find the next line not yet begun.
    if (may_begin()) {
      const long next = _next++;
      lock.unlock();
      find(next, _own);
      lock.lock();
      _line_found[static_cast<size_t>(next)] = true;
    } else {
      _changed.wait(lock);
    }
  }
  return _found.get() + static_cast<size_t>(line) * static_cast<size_t>(_columns);
}

ChoicesWhileReading::ChoicesWhileReading(const char* glyph_path) {
  // A text line at a time: the worker begins as soon as one is read.
  if (CharImg::Peek(glyph_path, _masks)) watch_final_rows(rows_final, this, kCellHeight);
}

ChoicesWhileReading::~ChoicesWhileReading() { stop_watching(); }

std::unique_ptr<LineChoices> ChoicesWhileReading::take() {
  stop_watching();
  return std::move(_choices);
}

void ChoicesWhileReading::stop_watching() {
  if (final_rows_context == this) watch_final_rows(nullptr, nullptr, 1);
}

void ChoicesWhileReading::rows_final(void* self, const Img& picture, int32_t rows) {
  auto* me = static_cast<ChoicesWhileReading*>(self);
  if (me->_choices) {
    me->_choices->rows_final(rows);
    return;
  }
  const long columns = picture._width / kCellWidth, lines = picture._height / kCellHeight;
  me->_choices = std::make_unique<LineChoices>(picture._pixels, static_cast<size_t>(picture._width), columns, lines,
                                               me->_masks, rows);
}
