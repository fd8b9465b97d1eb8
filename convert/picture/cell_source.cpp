/*
 * Hands out a picture as lines of character cells packed to ink bits, scaling it to the grid and
 * dithering it first where the rule asks. A line goes through fill, diffuse and finish, with one
 * Work carrying its rows, steps and flags between them. Diffusion passes error from one line to
 * the next through the shared _dither, so dithered lines must be diffused once each, in order from
 * the top. It also keeps the waiting error at checkpoints, from which cell can make a dithered
 * line again later.
 */
#include "convert/picture/cell_source.h"

#include <algorithm>
#include <cstring>

#include "convert/picture/cell_band.h"
#include "platform/tuning.h"

// The height is a whole number of cells, so no last line runs short. With neither scaler nor
// dither, cells are packed straight from the caller's pixels, which are held by pointer and must
// outlive this object.
CellSource::CellSource(const unsigned char* pixels, size_t stride, long columns, long lines)
    : _pixels(pixels),
      _stride(stride),
      _height(static_cast<int32_t>(lines * kCellHeight)),
      _columns(columns),
      _lines(lines) {}

// The arrived counts are per row of the picture, so when scaling they go to the scaler and
// _arrived stays null: clear_missing could not match them to scaled rows.
CellSource::CellSource(const unsigned char* pixels, size_t stride, int32_t width, int32_t height, const FinalGrid& grid,
                       const CellRule& rule, const std::vector<int32_t>* arrived)
    : _pixels(pixels),
      _stride(stride),
      _paper(rule.paper),
      _arrived(grid._scaled ? nullptr : arrived),
      _height(grid._height),
      _columns(grid._columns),
      _lines(grid._lines) {
  if (grid._scaled)
    _scaler.emplace(pixels, stride, width, height, grid._width, grid._height, rule.darkness, rule.paper, arrived);
  _scaler_width = width;
  _scaler_height = height;
  _shades = rule.shades;
  if (rule.diffused) {
    _dither.emplace(grid._width);
    // One entry for each line that is a multiple of kLinesPerCheckpoint; the added one covers a
    // last group that is not full.
    _checkpoints.resize(static_cast<size_t>(_lines / kLinesPerCheckpoint + 1));
  }
}

// Measured in cells. Scaling may cost more than packing, so the larger counts: a 1120 x 1400
// picture is 1568000 / 112 = 14000 cells of work even on a small grid. The product is taken in 64
// bits, as two 32-bit sides can overflow.
long CellSource::work() const {
  const long cells = _columns * _lines * (_shades ? kShadeCellWork : 1);
  if (!_scaler) return cells;
  return std::max(cells, static_cast<long>(static_cast<int64_t>(_scaler_width) * _scaler_height / kCellPixels));
}

long CellSource::rows_needed(long line) const {
  const int64_t end = std::min<int64_t>((int64_t{line} + 1) * kCellHeight, _height);
  if (_scaler) return _scaler->rows_needed(static_cast<int32_t>(end));
  return static_cast<long>(end);
}

void CellSource::fill(long line, Work& work) {
  // A Work is used again for other lines, so flags left from the one before must not survive.
  work.in_place = work.from_steps = false;
  if (_dither && !_scaler) {
    // Rows of black and white alone, as most of a scan's are, are mostly left as they are:
    // copied and made into steps only once an error is found to reach them.
    const int32_t rows = dithered_rows(line);
    work.plain_rows = Dither::plain_rows(own_band(line), _stride, static_cast<int32_t>(band_stride()), rows);
    work.steps.rows = 0;
    if (Dither::all_plain(work.plain_rows, rows)) {
      work.in_place = true;
      return;
    }
    // Full lines alone, since finish packs fourteen rows straight from the steps.
    if (rows == kCellHeight &&
        Dither::make_steps(own_band(line), _stride, static_cast<int32_t>(band_stride()), rows, work.steps)) {
      work.from_steps = true;
      return;
    }
    copy_band(line, work);
  } else {
    fill_band(line, work);
  }
  // Made ready here too, where lines are filled side by side, for the diffusion to take its
  // steps alone.
  if (_dither)
    Dither::make_steps(work.rows.data(), band_stride(), static_cast<int32_t>(band_stride()), dithered_rows(line),
                       work.steps);
}

void CellSource::fill_band(long line, Work& work) const {
  const auto first = static_cast<int32_t>(line * kCellHeight);
  if (!_scaler && !_dither) return;  // the picture's own cells, as they stand
  const size_t stride = static_cast<size_t>(_columns) * kCellWidth;
  work.rows.resize(stride * kCellHeight);
  unsigned char* band = work.rows.data();
  if (_scaler)
    _scaler->make(first, kCellHeight, band, stride, work.scratch);
  else
    copy_band(line, work);
  // Found here, where lines are filled side by side, rather than in the diffusion, where
  // each waits for the line before.
  if (_dither) work.plain_rows = Dither::plain_rows(band, stride, static_cast<int32_t>(stride), dithered_rows(line));
}

void CellSource::copy_band(long line, Work& work) const {
  const size_t stride = band_stride();
  work.rows.resize(stride * kCellHeight);
  const unsigned char* own = own_band(line);
  for (int r = 0; r < kCellHeight; ++r) std::memcpy(work.rows.data() + r * stride, own + r * _stride, stride);
}

int32_t CellSource::dithered_rows(long line) const {
  return std::min<int32_t>(kCellHeight, _height - static_cast<int32_t>(line * kCellHeight));  // not the padding below
}

void CellSource::diffuse(long line, Work& work) {
  if (!_dither) return;
  // Saved before this line adds its own error, so that a replay can start with this very line.
  if (line % kLinesPerCheckpoint == 0)
    _checkpoints[static_cast<size_t>(line / kLinesPerCheckpoint)] = _dither->waiting();
  if (work.in_place) {
    if (_dither->leaves(work.plain_rows, dithered_rows(line))) return;
    copy_band(line, work);
    work.in_place = false;
  }
  if (work.steps.rows > 0)
    _dither->diffuse(work.steps, work.plain_rows);
  else
    _dither->rows(work.rows.data(), band_stride(), dithered_rows(line), work.plain_rows);
}

// Whether line and the one after may go through the dither together. A pair whose second line
// starts a checkpoint is refused, because the error between the two is never seen on its own; a
// first line that starts one is fine, as diffuse_two saves it beforehand.
bool CellSource::may_diffuse_two(long line) const {
  // The error passed to a line kept for the display is taken before it is diffused.
  return _dither && Dither::diffuses_two_faster() && line + 1 < _lines && (line + 1) % kLinesPerCheckpoint != 0;
}

bool CellSource::diffuses_two(long line, const Work& first, const Work& second) const {
  return may_diffuse_two(line) && first.steps.rows > 0 && second.steps.rows > 0;
}

// Stands in for diffuse on line and then line + 1, so the next line to diffuse is line + 2. Call
// it once diffuses_two has agreed, as both lines must have steps.
void CellSource::diffuse_two(long line, Work& first, Work& second) {
  if (line % kLinesPerCheckpoint == 0)
    _checkpoints[static_cast<size_t>(line / kLinesPerCheckpoint)] = _dither->waiting();
  _dither->diffuse_two(first.steps, first.plain_rows, second.steps, second.plain_rows);
}

const unsigned char* CellSource::filled_band(long line, Work& work) const {
  if ((!_scaler && !_dither) || work.in_place) return own_band(line);
  return work.rows.data();
}

size_t CellSource::filled_stride(const Work& work) const { return work.in_place ? _stride : band_stride(); }

const unsigned char* CellSource::band_of(long line, Work& work) {
  fill(line, work);
  diffuse(line, work);
  return filled_band(line, work);
}

CellBits CellSource::dithered_cell(long line, long column) const {
  if (_shown_line != line) {
    const long from = line - line % kLinesPerCheckpoint;
    Dither again(static_cast<int32_t>(_columns * kCellWidth));
    again.resume(_checkpoints[static_cast<size_t>(from / kLinesPerCheckpoint)]);
    for (long l = from; l <= line; ++l) {
      fill_band(l, _shown_work);
      again.rows(_shown_work.rows.data(), band_stride(), dithered_rows(l), _shown_work.plain_rows);
    }
    _shown_cells.resize(static_cast<size_t>(_columns));
    pack_band(_shown_work.rows.data(), band_stride(), _columns, _shown_cells.data());
    _shown_line = line;
  }
  return _shown_cells[static_cast<size_t>(column)];
}

size_t CellSource::band_stride() const {
  return _scaler || _dither ? static_cast<size_t>(_columns) * kCellWidth : _stride;
}

void CellSource::make(long line, Work& work, CellBits* cells) {
  fill(line, work);
  diffuse(line, work);
  finish(line, work, cells);
}

void CellSource::finish(long line, Work& work, CellBits* cells) {
  if (work.from_steps) {
    // Diffused, as a line not of black and white alone always is (if not, its rows as they are).
    if (const unsigned char* ink = Dither::ink_rows(work.steps))
      pack_band(ink, work.steps.row_length, _columns, cells);
    else
      pack_band(own_band(line), _stride, _columns, cells);
    return;
  }
  if (_dither) Dither::put_ink(work.steps, work.rows.data(), band_stride(), static_cast<int32_t>(band_stride()));
  const unsigned char* band = filled_band(line, work);
  // Scaled or dithered, the band holds 0 for paper and anything else for ink.
  pack_band(band, filled_stride(work), _columns, cells, _scaler || _dither ? Paper{} : _paper);
  if (_arrived) clear_missing(line, 0, _columns, cells);
}

// True leaves the line packed in bits and cells untouched; false leaves 128 bytes a cell in cells,
// and bits is then not to be read.
bool CellSource::make_shades(long line, Work& work, unsigned char* cells, CellBits* bits) {
  const unsigned char* band = band_of(line, work);
  const size_t stride = filled_stride(work);
  if (pack_band_of_black_and_white(band, stride, _columns, bits)) return true;  // tones leave it as it is
  copy_band_into_cells(band, stride, _columns, cells);
  return false;
}

CellBits CellSource::cell(long line, long column) const {
  if (_dither) return dithered_cell(line, column);
  if (_shades) {  // from mid-grey on, as ink
    unsigned char pixels[kCellPixels];
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCellWidth; ++x) {
        const int32_t px = static_cast<int32_t>(column * kCellWidth + x),
                      py = static_cast<int32_t>(line * kCellHeight + y);
        // Rows under a short last line count as paper and are not read from the picture.
        const unsigned char d = _scaler        ? _scaler->pixel(px, py)
                                : py < _height ? _pixels[static_cast<size_t>(py) * _stride + px]
                                               : 0;
        pixels[y * kCellWidth + x] = d >= 128;
      }
    return pack_cell(pixels, kCellWidth);
  }
  if (!_scaler) {
    CellBits bits =
        pack_cell(_pixels + static_cast<size_t>(line) * kCellHeight * _stride + column * kCellWidth, _stride, _paper);
    if (_arrived) clear_missing(line, column, 1, &bits);
    return bits;
  }
  unsigned char pixels[kCellPixels];
  for (int y = 0; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x)
      pixels[y * kCellWidth + x] =
          _scaler->pixel(static_cast<int32_t>(column * kCellWidth + x), static_cast<int32_t>(line * kCellHeight + y));
  return pack_cell(pixels, kCellWidth);
}

// Turns to paper the pixels that have not arrived, whose values would otherwise be packed as ink.
// A row beyond the end of _arrived has none.
void CellSource::clear_missing(long line, long first_column, long count, CellBits* cells) const {
  for (int r = 0; r < kCellHeight; ++r) {
    const int64_t y = int64_t{line} * kCellHeight + r;
    const int64_t held = y < static_cast<int64_t>(_arrived->size()) ? (*_arrived)[static_cast<size_t>(y)] : 0;
    // Starts at the first cell not wholly held. With held 21 and first_column 0 that is column 2,
    // which keeps 21 - 16 = 5 pixels under the mask 31; column 3 gets -3, clamped to 0, and is
    // cleared.
    for (long c = std::max(first_column, static_cast<long>(held / kCellWidth)); c < first_column + count; ++c) {
      const int64_t kept = std::clamp<int64_t>(held - int64_t{c} * kCellWidth, 0, kCellWidth);  // pixels of the row
      // Row r of a cell is its byte r, which holds on a little-endian machine.
      unsigned char* row = reinterpret_cast<unsigned char*>(&cells[c - first_column]) + r;
      *row &= static_cast<unsigned char>((1u << kept) - 1);
    }
  }
}
