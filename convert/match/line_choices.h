// The choices for a picture's cells, text line by text line, found ahead of the line being
// shown by a second thread where the picture is worth one, and by more where the picture is
// read already and its work is large. It may start while the picture is still being read: a
// line is found once the picture rows it reads are final. Every thread takes the next line
// not yet begun, or for lines made in order the next step of one; the lines are handed back
// in order.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "convert/match/cell_match.h"
#include "convert/match/shade_cache.h"
#include "convert/match/shade_match.h"
#include "convert/picture/cell_source.h"

class LineChoices {
 public:
  // The cells of the source, of whose picture the top rows_final rows are final (all, when
  // the picture is read). With all_at_once, the rest become final together later (the
  // picture is being read, but its cells wait for what the whole of it decides): the
  // workers are as many as for a picture read, and wait.
  LineChoices(std::unique_ptr<CellSource> source, const GlyphMasks& masks, long rows_final, bool all_at_once = false);
  // A picture's own columns x lines cells, from its pixels, rows stride bytes apart.
  LineChoices(const unsigned char* pixels, size_t stride, long columns, long lines, const GlyphMasks& masks,
              long rows_final);
  ~LineChoices();
  LineChoices(const LineChoices&) = delete;
  LineChoices& operator=(const LineChoices&) = delete;

  long columns() const { return _columns; }
  long lines() const { return _lines; }
  // Whether these are the choices for a grid of columns x lines with these glyphs.
  bool fits(long columns, long lines, const GlyphMasks& masks) const;

  // More of the picture's rows are final; every one once it is read.
  void rows_final(long rows);

  // The choices of line `line`'s cells, left to right. Lines are taken 0, 1, 2, ... after
  // the picture is read.
  // One byte a cell: a picture may have tens of millions. The glyph the match display
  // shows is found again when it is drawn, for the one cell drawn.
  struct Choice {
    uint8_t bits;
    int code() const { return bits & 0x7F; }
    bool shown() const { return (bits & kShown) != 0; }  // the match display shows a glyph for it
  };
  static constexpr uint8_t kShown = 0x80;
  static_assert(kLastChar <= kShown, "every code fits beside the flag");
  const Choice* take(long line);

  // A cell of a line taken, as it was matched, and the glyph the match display shows for it
  // (its search's last improvement): found again for the one cell drawn.
  CellBits cell(long line, long column) const { return _source->cell(line, column); }
  int shown_glyph(long line, long column, const Choice& choice) const;

  bool has_worker() const { return !_worker_threads.empty(); }

  // Every line is taken: the workers end now, and are not waited for (the process may end
  // before they have, rather than wait for each to wake and end). These choices then stay
  // until the process ends, or until they are destroyed, which waits for them.
  void release_workers();
  int workers() const { return static_cast<int>(_worker_threads.size()); }

 private:
  // Each thread's own, made up front: a worker that allocates nothing starts and ends
  // faster.
  struct Matcher {
    // An enlarged picture repeats its cells; any other has few to find again (flat areas,
    // the blank cells of a scan), which a small cache finds as well, and a large one would
    // cost more to set up (in pages touched) than it saves.
    Matcher(long columns, long lines, bool shades, bool repeats)
        : cache(repeats ? columns * lines : std::min(columns * lines, 256L)),
          band(static_cast<size_t>(columns)),
          shade_cache(shades ? (repeats ? columns * lines : std::min(columns * lines, 256L)) : 0),
          shade_band(shades ? static_cast<size_t>(columns) * kShadeCellBytes : 0) {}
    ChoiceCache cache;
    std::vector<CellBits> band;
    ShadeCache shade_cache;
    std::vector<unsigned char> shade_band;
    CellSource::Work work;
  };
  // A line made in order, in a band of rows of its own: filled on any thread, its error
  // diffused in order, one line at a time, then its cells made and matched on any thread.
  struct Band {
    enum State { kFree, kFilling, kFilled, kDiffusing, kDiffused, kFinishing };
    State state = kFree;
    long line = -1;
    CellSource::Work work;
  };

  void start_workers(bool all_at_once);
  // Workers for a picture read, by the work of the lines not yet begun: once its reading
  // ends, those that kept up with it are joined by as many more as that work is worth.
  long workers_once_read(long lines_left) const;
  void add_workers(long count);
  bool all_final(long rows) const;  // whether every line can be made from that many rows
  bool may_begin() const;           // with the mutex held
  void work(Matcher& matcher);
  void find(long line, Matcher& matcher);
  // The line's cells of ink and paper, made into matcher.band, matched.
  void match_cells(long line, Matcher& matcher);
  // Of lines made in order, with the mutex held: one step that is there to take (the mutex is
  // let go while it is taken), or false. The diffusion comes first, as every line waits on
  // it, and the filling of the line it takes next; then lines diffused are matched, and more
  // are filled.
  bool step_in_order(Matcher& matcher, std::unique_lock<std::mutex>& lock);
  Band* band_in(Band::State state, long line = -1);  // the first, or line's; nullptr if none
  Band* free_band();                                 // nullptr when every band is in use
  bool every_band_taken();                           // kBandsInOrder, none free
  int filled_ahead();                                // lines filled or being filled, to be diffused

  std::unique_ptr<CellSource> _source;
  const long _columns;
  const long _lines;
  const GlyphMasks _masks;                   // a copy: the choices may outlive whoever loaded them
  std::unique_ptr<ShadeMasks> _shade_masks;  // for a source of shades
  Matcher _own;
  std::unique_ptr<Choice[]> _found;  // every cell's, each written before it is read
  std::vector<bool> _line_found;

  std::mutex _mutex;
  std::condition_variable _changed;
  long _next = 0;                    // the first line no thread has begun
  std::atomic<long> _rows_final{0};  // the picture's rows that may be read: set as the reading writes them
  bool _stop = false;
  std::vector<std::thread> _worker_threads;
  long _working = 0;           // workers not yet ended, those released among them
  bool _read_workers = false;  // the workers are as many as for a picture read
  bool _kept_off = false;      // the workers were kept off the reading's processor as it ended

  // For a source whose lines are made in order: the bands (kBandsInOrder at most), the lines
  // whose error is diffused, and the lines matched.
  std::vector<std::unique_ptr<Band>> _bands;
  long _made = 0;
  long _lines_matched = 0;
};
