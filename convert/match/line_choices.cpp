#include "convert/match/line_choices.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/tuning.h"
#include "platform/workers.h"

LineChoices::LineChoices(std::unique_ptr<CellSource> source, const GlyphMasks& masks, long rows_final, bool all_at_once)
    : _source(std::move(source)),
      _columns(_source->columns()),
      _lines(_source->lines()),
      _masks(masks),
      _shade_masks(_source->shades() ? std::make_unique<ShadeMasks>() : nullptr),
      _own(_columns, _lines, _source->shades(), _source->enlarged()),
      _found(new Choice[static_cast<size_t>(_columns) * static_cast<size_t>(_lines)]),
      _line_found(static_cast<size_t>(_lines)),
      _rows_final(rows_final) {
  if (_shade_masks) build_shade_masks(_masks, *_shade_masks);
  start_workers(all_at_once);
}

LineChoices::LineChoices(const unsigned char* pixels, size_t stride, long columns, long lines, const GlyphMasks& masks,
                         long rows_final)
    : LineChoices(std::make_unique<CellSource>(pixels, stride, columns, lines), masks, rows_final) {}

long LineChoices::workers_once_read(long lines_left) const {
  const long amount = _lines > 0 ? _source->work() / _lines * lines_left : 0;
  // Lines made in order keep busy no more than kThreadsInOrder threads.
  const long most = _source->in_order() ? kThreadsInOrder : kMostMatchingThreads;
  return std::clamp(amount / kWorkPerThread, 1L, std::min(processors_available(), most) - 1);
}

void LineChoices::start_workers(bool all_at_once) {
  const long amount = _source->work();
  if (amount < kWorkerCells) return;
  const long cpus = processors_available();
  if (cpus < 2) return;
  // While the picture is read, its reading takes a processor and one worker keeps up (for
  // lines made in order too, see kThreadsInOrder). Shrinking sums every pixel the reading
  // writes, and each out row across once: two workers share it (one alone keeps up, yet
  // left 80 columns of a 1 MP photograph a twentieth slower). More only wait: each report of
  // rows wakes them all, at the reading's cost (300 columns of a 2560-pixel-wide photograph
  // took 1.25 x the default's time with four, 1.05 to 1.1 x with two).
  _read_workers = all_at_once || all_final(_rows_final.load(std::memory_order_relaxed));
  const long while_reading = _source->shrunk() && !_source->in_order() ? 2 : 1;
  add_workers(_read_workers ? workers_once_read(_lines) : std::min(while_reading, cpus - 1));
}

void LineChoices::add_workers(long count) {
  _worker_threads.reserve(_worker_threads.size() + static_cast<size_t>(std::max(count, 0L)));
  for (long i = 0; i < count; ++i) {
    {
      const std::lock_guard<std::mutex> lock(_mutex);
      ++_working;
    }
    // Each makes its own buffers, so that the workers start at once.
    std::thread worker = start_worker([this] {
      {
        Matcher matcher(_columns, _lines, _source->shades(), _source->enlarged());
        work(matcher);
      }
      // The last these choices are touched by it (they may be destroyed once it lets go).
      const std::lock_guard<std::mutex> lock(_mutex);
      --_working;
      _changed.notify_all();
    });
    if (!worker.joinable()) {  // no more threads to be had: those there are find every line
      const std::lock_guard<std::mutex> lock(_mutex);
      --_working;
      break;
    }
    _worker_threads.push_back(std::move(worker));
  }
}

void LineChoices::release_workers() {
  {
    const std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
  }
  _changed.notify_all();
  for (std::thread& worker : _worker_threads) worker.detach();
  _worker_threads.clear();
}

LineChoices::~LineChoices() {
  std::unique_lock<std::mutex> lock(_mutex);
  _stop = true;
  lock.unlock();
  _changed.notify_all();
  for (std::thread& worker : _worker_threads) worker.join();
  lock.lock();
  _changed.wait(lock, [this] { return _working == 0; });  // those released, still ending
}

bool LineChoices::fits(long columns, long lines, const GlyphMasks& masks) const {
  return columns == _columns && lines == _lines &&
         std::equal(std::begin(masks._glyph), std::end(masks._glyph), std::begin(_masks._glyph));
}

void LineChoices::rows_final(long rows) {
  _rows_final.store(rows, std::memory_order_release);
  if (!has_worker()) return;
  // The reading does not wait for a worker that holds the lock (it would sleep, and wake
  // tens of microseconds on, at every report): that worker is awake and sees the rows, or
  // the next report wakes it. The last report always does.
  const bool last = all_final(rows);
  std::unique_lock<std::mutex> lock(_mutex, std::defer_lock);
  if (last)
    lock.lock();
  else if (!lock.try_lock())
    return;
  const long lines_left = _lines - _next;
  // A waiting worker is woken once a few lines are there, not at each: the last of them
  // may begin (a line needs no fewer rows than the one above it).
  const long batch = std::max(1L, kCellsPerWake / std::max(_columns, 1L));
  const bool worth_waking = last || (_next + batch <= _lines && _source->rows_needed(_next + batch - 1) <= rows);
  // Once it is read, waiting workers wake on other processors than the reading's: woken as
  // the threads that counted the picture end, one would take the reading's processor, and
  // do the matching alone there (traced: 0.7 ms of a flat drawing's grey).
  if (last && !_kept_off)
    for (std::thread& worker : _worker_threads) _kept_off |= keep_off_here(worker);
  lock.unlock();
  if (worth_waking) _changed.notify_all();
  if (!_read_workers && last) {
    _read_workers = true;
    add_workers(workers_once_read(lines_left) - workers());
  }
}

bool LineChoices::all_final(long rows) const { return _lines == 0 || _source->rows_needed(_lines - 1) <= rows; }

bool LineChoices::may_begin() const {
  return _next < _lines && _source->rows_needed(_next) <= _rows_final.load(std::memory_order_acquire);
}

void LineChoices::find(long line, Matcher& matcher) {
  Choice* out = _found.get() + static_cast<size_t>(line) * static_cast<size_t>(_columns);
  if (_source->shades()) {
    const bool black_and_white =
        _source->make_shades(line, matcher.work, matcher.shade_band.data(), matcher.band.data());
    const auto put = [&](long column, int code) {
      out[column] = {static_cast<uint8_t>(code | (code == kFirstChar ? 0 : kShown))};
    };
    const auto cell = [&](long column) {
      return matcher.shade_band.data() + static_cast<size_t>(column) * kShadeCellBytes;
    };
    if (black_and_white) {
      for (long column = 0; column < _columns; ++column)
        put(column, matcher.cache
                        .choose(matcher.band[static_cast<size_t>(column)],
                                [this](const CellBits& c) {
                                  return CellChoice{choose_shade_bits(c, *_shade_masks), -1};
                                })
                        ._code);
      return;
    }
    const ShadeCache::Tones* tones = _source->tones();
    long column = 0;
    for (; column + 1 < _columns; column += 2) {  // two at once: each cell's arithmetic waits on itself
      int codes[2];
      matcher.shade_cache.choose_two(cell(column), cell(column + 1), tones, *_shade_masks, codes);
      put(column, codes[0]);
      put(column + 1, codes[1]);
    }
    if (column < _columns) put(column, matcher.shade_cache.choose(cell(column), tones, *_shade_masks));
    return;
  }
  _source->make(line, matcher.work, matcher.band.data());
  match_cells(line, matcher);
}

void LineChoices::match_cells(long line, Matcher& matcher) {
  Choice* out = _found.get() + static_cast<size_t>(line) * static_cast<size_t>(_columns);
  for (long column = 0; column < _columns; ++column) {
    const CellChoice choice = matcher.cache.choose(matcher.band[static_cast<size_t>(column)], _masks);
    out[column] = {static_cast<uint8_t>(choice._code | (choice._shown_glyph < 0 ? 0 : kShown))};
  }
}

LineChoices::Band* LineChoices::band_in(Band::State state, long line) {
  for (const std::unique_ptr<Band>& band : _bands)
    if (band->state == state && (line < 0 || band->line == line)) return band.get();
  return nullptr;
}

int LineChoices::filled_ahead() {
  int ahead = 0;
  for (const std::unique_ptr<Band>& band : _bands)
    ahead += band->state == Band::kFilling || band->state == Band::kFilled;
  return ahead;
}

bool LineChoices::every_band_taken() {
  return _bands.size() >= static_cast<size_t>(kBandsInOrder) && !band_in(Band::kFree);
}

LineChoices::Band* LineChoices::free_band() {
  if (Band* band = band_in(Band::kFree)) return band;
  if (_bands.size() >= static_cast<size_t>(kBandsInOrder)) return nullptr;
  return _bands.emplace_back(std::make_unique<Band>()).get();
}

bool LineChoices::step_in_order(Matcher& matcher, std::unique_lock<std::mutex>& lock) {
  Band* band = nullptr;
  Band* second = nullptr;    // the line after band's, to be diffused with it
  bool fill_second = false;  // by this thread, first
  Band::State during, after;
  // Only the line after those diffused is diffused, so one thread at a time diffuses. Where
  // the line after it is being filled, to be diffused with it, this thread does something
  // else meanwhile (matches a line, fills one), or waits: the thread filling it diffuses
  // the two once it is filled.
  Band* next = band_in(Band::kFilled, _made);
  const bool pairs = next && _source->may_diffuse_two(next->line);
  if (pairs && !band_in(Band::kFilled, _made + 1) && band_in(Band::kFilling, _made + 1)) next = nullptr;
  // Whether the line after it may be filled now, by this thread (no thread has begun it).
  const bool second_may_begin = pairs && _next == _made + 1 && may_begin();
  // Once every band is taken (the lines diffused wait to be matched), the line would be
  // diffused alone, nearly as long as two together: where the line after may be filled to
  // be diffused with it, a line diffused is matched first, freeing a band. (More bands than
  // the processor's second-level cache holds cost more than diffusing lines alone.)
  if (second_may_begin && every_band_taken() && band_in(Band::kDiffused)) next = nullptr;
  if ((band = next)) {
    during = Band::kDiffusing, after = Band::kDiffused;
    if (pairs && !(second = band_in(Band::kFilled, _made + 1)) && second_may_begin && (second = free_band())) {
      // Two lines diffused together take little longer than one: the next is filled first.
      fill_second = true;
      second->line = _next++;
    }
  } else if (may_begin() && (_next == _made || (band_in(Band::kDiffusing) && filled_ahead() < kFilledAhead)) &&
             (band = free_band())) {
    // The line to diffuse next, begun at once rather than left for a thread that must wake
    // first; or filled meanwhile, a few ahead, while another thread diffuses.
    during = Band::kFilling, after = Band::kFilled;
  } else {
    for (const std::unique_ptr<Band>& b : _bands)  // the first line there is to match
      if (b->state == Band::kDiffused && (!band || b->line < band->line)) band = b.get();
    if (band)
      during = Band::kFinishing, after = Band::kFree;
    else if (may_begin() && (band = free_band()))
      during = Band::kFilling, after = Band::kFilled;
    else
      return false;
  }
  if (during == Band::kFilling) band->line = _next++;
  band->state = during;
  if (second) second->state = fill_second ? Band::kFilling : during;
  lock.unlock();
  bool paired = false;
  switch (during) {
    case Band::kFilling:
      _source->fill(band->line, band->work);
      break;
    case Band::kDiffusing:
      if (fill_second) _source->fill(second->line, second->work);
      paired = second && _source->diffuses_two(band->line, band->work, second->work);
      if (paired)
        _source->diffuse_two(band->line, band->work, second->work);
      else
        _source->diffuse(band->line, band->work);
      break;
    default:
      _source->finish(band->line, band->work, matcher.band.data());
      match_cells(band->line, matcher);
  }
  lock.lock();
  band->state = after;
  if (second) second->state = paired ? after : Band::kFilled;
  if (during == Band::kDiffusing) {
    _made += paired ? 2 : 1;
  } else if (during == Band::kFinishing) {
    _line_found[static_cast<size_t>(band->line)] = true;
    ++_lines_matched;
  }
  _changed.notify_all();
  return true;
}

void LineChoices::work(Matcher& matcher) {
  std::unique_lock<std::mutex> lock(_mutex);
  bool settled = false;  // may run anywhere again, once kept off the reading's processor
  const auto to_settle = [&] { return _kept_off && !std::exchange(settled, true); };
  if (_source->in_order()) {
    // Once every line is diffused and every one left is being matched, there is nothing more
    // to take: the thread ends meanwhile, rather than wake for the last and then end while
    // the text waits for it.
    while (!_stop && !(_made >= _lines && !band_in(Band::kDiffused)))
      if (!step_in_order(matcher, lock)) {
        _changed.wait(lock);
        if (to_settle()) {
          lock.unlock();
          run_anywhere();
          lock.lock();
        }
      }
    return;
  }
  for (;;) {
    _changed.wait(lock, [this] { return _stop || _next >= _lines || may_begin(); });
    if (_stop || _next >= _lines) return;
    const long line = _next++;
    const bool moved = to_settle();
    lock.unlock();
    if (moved) run_anywhere();
    find(line, matcher);
    lock.lock();
    _line_found[static_cast<size_t>(line)] = true;
    _changed.notify_all();
  }
}

const LineChoices::Choice* LineChoices::take(long line) {
  std::unique_lock<std::mutex> lock(_mutex);
  while (!_line_found[static_cast<size_t>(line)]) {
    // Rather than wait, find the next line not yet begun, or take a step of one.
    if (_source->in_order()) {
      if (!step_in_order(_own, lock)) _changed.wait(lock);
    } else if (may_begin()) {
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

int LineChoices::shown_glyph(long line, long column, const Choice& choice) const {
  // A cell of shades shows the glyph chosen, its last improvement.
  if (_source->shades()) return choice.code() - kFirstChar;
  return choose_char_fast(cell(line, column), _masks)._shown_glyph;
}
