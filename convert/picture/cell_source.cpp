#include "convert/picture/cell_source.h"

#include <algorithm>
#include <cstring>

#include "convert/picture/cell_band.h"
#include "convert/picture/colour_rule.h"

CellSource::CellSource(const unsigned char* pixels, size_t stride, long columns, long lines)
    : _pixels(pixels),
      _stride(stride),
      _width(static_cast<int32_t>(columns * kCellWidth)),
      _height(static_cast<int32_t>(lines * kCellHeight)),
      _columns(columns),
      _lines(lines) {}

CellSource::CellSource(const unsigned char* pixels, size_t stride, int32_t width, int32_t height, const FinalGrid& grid,
                       InkMode mode)
    : _pixels(pixels),
      _stride(stride),
      _width(grid._width),
      _height(grid._height),
      _columns(grid._columns),
      _lines(grid._lines) {
  const bool shades = shades_of_grey(mode);
  if (grid._scaled) _scaler.emplace(pixels, stride, width, height, grid._width, grid._height, shades);
  if (mode == InkMode::kDither) {
    _dither.emplace(grid._width);
    _dithered.resize(static_cast<size_t>(_lines));
  }
}

long CellSource::rows_needed(long line) const {
  const int64_t end = std::min<int64_t>((int64_t{line} + 1) * kCellHeight, _height);
  if (_scaler) return _scaler->rows_needed(static_cast<int32_t>(end));
  return static_cast<long>(end);
}

const unsigned char* CellSource::band_of(long line, Work& work) {
  const auto first = static_cast<int32_t>(line * kCellHeight);
  const unsigned char* own = _pixels + static_cast<size_t>(first) * _stride;
  if (!_scaler && !_dither) return own;  // the picture's own cells, as they stand
  const size_t stride = static_cast<size_t>(_columns) * kCellWidth;
  work.rows.resize(stride * kCellHeight);
  unsigned char* band = work.rows.data();
  if (_scaler) {
    _scaler->make(first, kCellHeight, band, stride, work.scratch);
  } else {
    for (int r = 0; r < kCellHeight; ++r) std::memcpy(band + r * stride, own + r * _stride, stride);
  }
  if (_dither)  // the grid's rows, not the padding below them
    for (int32_t r = 0; r < kCellHeight && first + r < _height; ++r) _dither->row(band + r * stride);
  return band;
}

size_t CellSource::band_stride() const {
  return _scaler || _dither ? static_cast<size_t>(_columns) * kCellWidth : _stride;
}

void CellSource::make(long line, Work& work, CellBits* cells) {
  const unsigned char* band = band_of(line, work);
  pack_band(band, band_stride(), _columns, cells);
  if (_dither && std::any_of(cells, cells + _columns, [](const CellBits& c) { return !c.blank(); })) {
    auto& kept = _dithered[static_cast<size_t>(line)];
    kept.reset(new CellBits[static_cast<size_t>(_columns)]);
    std::copy(cells, cells + _columns, kept.get());
  }
}

CellBits CellSource::cell(long line, long column) const {
  if (_dither) {
    const auto& kept = _dithered[static_cast<size_t>(line)];
    return kept ? kept[static_cast<size_t>(column)] : CellBits{};
  }
  if (!_scaler)
    return pack_cell(_pixels + static_cast<size_t>(line) * kCellHeight * _stride + column * kCellWidth, _stride);
  unsigned char pixels[kCellPixels];
  for (int y = 0; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x)
      pixels[y * kCellWidth + x] =
          _scaler->pixel(static_cast<int32_t>(column * kCellWidth + x), static_cast<int32_t>(line * kCellHeight + y));
  return pack_cell(pixels, kCellWidth);
}
