#include "convert/picture/row_scaler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "convert/picture/column_sums.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__)
void add_to_column_sums_avx2(const unsigned char* row, int32_t held, uint32_t share, uint32_t* sums, bool shades,
                             unsigned char a, unsigned char b);
void add_to_column_sums_avx512(const unsigned char* row, int32_t held, uint32_t share, uint32_t* sums, bool shades,
                               unsigned char a, unsigned char b);
int32_t ink_from_column_sums_avx512(const uint32_t* sums, int32_t sums_length, const int32_t* first_column,
                                    const int32_t* const* shares, int32_t count, int64_t whole, unsigned char* out);
int32_t row_from_column_sums_avx2(const uint32_t* sums, const int32_t* first_column, const int32_t* const* shares,
                                  int32_t count, bool shades, int64_t whole, unsigned char* out);
int32_t row_from_column_sums_avx2(const uint32_t* sums, const int32_t* first_column, const double* const* shares,
                                  int32_t count, int64_t whole, unsigned char* out);
#endif

// On a common axis a picture pixel i covers [i * out, (i + 1) * out) and an out pixel j
// covers [j * in, (j + 1) * in): each out pixel's area is in_width * in_height units, and
// every overlap is a whole number of them, so that the rule is exact.

namespace {

// The picture pixel under the centre of out pixel j.
int32_t centre(int32_t j, int32_t in, int32_t out) {
  return static_cast<int32_t>((2 * int64_t{j} + 1) * in / (2 * int64_t{out}));
}

}  // namespace

RowScaler::RowScaler(const unsigned char* pixels, size_t stride, int32_t width, int32_t height, int32_t out_width,
                     int32_t out_height, bool shades, Paper paper, const std::vector<int32_t>* arrived)
    : _pixels(pixels),
      _stride(stride),
      _width(width),
      _height(height),
      _out_width(out_width),
      _out_height(out_height),
      _shades(shades),
      _paper(paper),
      _arrived(arrived),
      _shrink(out_width < width) {
  for (int v = 0; v < 256; ++v)
    _value[static_cast<size_t>(v)] =
        static_cast<unsigned char>(shades ? v : v != paper._background && v != paper._transparent);
  if (_shrink) {
    _spans.resize(static_cast<size_t>(out_width));
    for (int32_t x = 0; x < out_width; ++x) {
      const int64_t begin = int64_t{x} * width, end = begin + width;
      Span& span = _spans[static_cast<size_t>(x)];
      span.first = static_cast<int32_t>(begin / out_width);
      span.last = static_cast<int32_t>((end - 1) / out_width);
      span.first_share = static_cast<int32_t>(std::min(end, (int64_t{span.first} + 1) * out_width) - begin);
      span.last_share = span.last > span.first ? static_cast<int32_t>(end - int64_t{span.last} * out_width) : 0;
    }
#if defined(__x86_64__)
    if (width < 2 * int64_t{out_width} && has_avx2()) {
      // The largest area is the whole, times 255 with shades.
      const int64_t largest = int64_t{width} * height * (shades ? 255 : 1);
      _across = largest <= INT32_MAX ? Across::kThreeColumns : shades ? Across::kThreeColumnsInDoubles : Across::kSpans;
    }
#endif
    if (_across != Across::kSpans) {
      _first_columns.resize(static_cast<size_t>(out_width));
      for (size_t x = 0; x < _spans.size(); ++x) _first_columns[x] = _spans[x].first;
      // A picture pixel's width for a middle column covered whole, 0 for a third not reached.
      const auto fill = [&](auto& shares) {
        for (auto& tap : shares) tap.assign(_spans.size(), 0);
        for (size_t x = 0; x < _spans.size(); ++x) {
          const Span& span = _spans[x];
          shares[0][x] = span.first_share;
          if (span.last > span.first) shares[span.last - span.first][x] = span.last_share;
          if (span.last - span.first == 2) shares[1][x] = out_width;
        }
      };
      if (_across == Across::kThreeColumns)
        fill(_three_shares);
      else
        fill(_three_wide_shares);
    }
#if defined(__x86_64__)
    // Each out row then covers at most three picture rows, and each share fits 15 bits.
    if (_across == Across::kThreeColumns && !shades && height <= 2 * int64_t{out_height} &&
        std::min(height, out_height) <= INT16_MAX && has_avx512_bytes()) {
      const int32_t* shares[3] = {_three_shares[0].data(), _three_shares[1].data(), _three_shares[2].data()};
      _ink_across_first = _ink_across.plan(_first_columns.data(), shares, out_width, width);
    }
#endif
  } else {
    _column_of.resize(static_cast<size_t>(out_width));
    for (int32_t x = 0; x < out_width; ++x) _column_of[static_cast<size_t>(x)] = centre(x, width, out_width);
  }
}

int32_t RowScaler::rows_needed(int32_t end) const {
  end = std::min(end, _out_height);
  if (end <= 0) return 0;
  if (!_shrink) return centre(end - 1, _height, _out_height) + 1;
  // The picture row that holds the last unit of out row end - 1.
  return static_cast<int32_t>((int64_t{end} * _height - 1) / _out_height) + 1;
}

void RowScaler::make(int32_t first, int32_t count, unsigned char* out, size_t out_stride, Scratch& scratch) const {
  const int32_t made = std::max(0, std::min(count, _out_height - first));
  if (_shrink)
    shrink(first, made, out, out_stride, scratch);
  else
    grow(first, made, out, out_stride);
  for (int32_t r = made; r < count; ++r) std::memset(out + static_cast<size_t>(r) * out_stride, 0, out_stride);
}

void RowScaler::grow(int32_t first, int32_t count, unsigned char* out, size_t out_stride) const {
  int32_t previous = -1;
  for (int32_t r = 0; r < count; ++r) {
    unsigned char* row = out + static_cast<size_t>(r) * out_stride;
    const int32_t y = centre(first + r, _height, _out_height);
    if (y == previous) {  // a picture row stands for several out rows
      std::memcpy(row, row - out_stride, static_cast<size_t>(_out_width));
      continue;
    }
    previous = y;
    const unsigned char* in = _pixels + static_cast<size_t>(y) * _stride;
    const int32_t n = held(y);
    for (int32_t x = 0; x < _out_width; ++x) row[x] = value_at(in, _column_of[static_cast<size_t>(x)], n);
  }
}

// Down first, then across: each picture row that an out row covers is added, a byte at a
// time and in the order the bytes lie, times the height of it that falls in the out row, and
// the out row is then summed across once. The sums are whole numbers, so the order gives the
// same areas.
void RowScaler::shrink(int32_t first, int32_t count, unsigned char* out, size_t out_stride, Scratch& scratch) const {
  if (count <= 0) return;
  if (_ink_across_first) return shrink_across_first(first, count, out, out_stride, scratch);
  const auto width = static_cast<size_t>(_width);
  // Two sums more: the vector sums across load four from an out column's first picture column.
  scratch.column_sums.assign(width + 2, 0);
  uint32_t* sums = scratch.column_sums.data();
  for (int32_t r = first; r < first + count; ++r) {
    // Out row r covers [r * height, (r + 1) * height) and picture row y [y * out_height,
    // (y + 1) * out_height).
    const int64_t top = int64_t{r} * _height, bottom = top + _height;
    for (int64_t y = top / _out_height; y * _out_height < bottom; ++y) {
      const int64_t share = std::min(bottom, (y + 1) * _out_height) - std::max(top, y * _out_height);
      add_to_column_sums(_pixels + static_cast<size_t>(y) * _stride, held(static_cast<int32_t>(y)),
                         static_cast<uint32_t>(share), sums);
    }
    row_from_column_sums(sums, out + static_cast<size_t>(r - first) * out_stride);
    std::fill(sums, sums + width, 0);
  }
}

// Each picture row is summed across once, two side by side where the next is wanted too,
// into the slot of four that its number picks: an out row's rows are at most three in a
// row, and the next out row's begin at the last of them.
void RowScaler::shrink_across_first(int32_t first, int32_t count, unsigned char* out, size_t out_stride,
                                    Scratch& scratch) const {
  constexpr int kSlots = Scratch::kAcrossRows;
  const size_t length = _ink_across.sums_length();
  scratch.across_sums.resize(kSlots * length);
  std::fill(std::begin(scratch.across_rows), std::end(scratch.across_rows), -1);
  const auto slot_of = [&](int32_t row) {
    return scratch.across_sums.data() + static_cast<size_t>(row % kSlots) * length;
  };
  // The last picture row the band reads.
  const auto last = static_cast<int32_t>((int64_t{first + count} * _height - 1) / _out_height);
  const auto below_half = static_cast<int32_t>((int64_t{_width} * _height - 1) / 2);
  for (int32_t r = first; r < first + count; ++r) {
    const int64_t top = int64_t{r} * _height, bottom = top + _height;
    const int16_t* sums[3];
    int32_t shares[3];
    int rows = 0;
    for (int64_t y = top / _out_height; y * _out_height < bottom; ++y, ++rows) {
      const auto row = static_cast<int32_t>(y);
      if (scratch.across_rows[row % kSlots] != row) {
        const int two = row < last ? 2 : 1;
        const int32_t held_of[2] = {held(row), held(row + two - 1)};
        int16_t* to[2] = {slot_of(row), slot_of(row + two - 1)};
        _ink_across.across(_pixels + static_cast<size_t>(row) * _stride, _stride, held_of, two,
                           row + 2 * two <= _height, _paper._background, _paper._transparent, to);
        for (int k = 0; k < two; ++k) scratch.across_rows[(row + k) % kSlots] = row + k;
      }
      sums[rows] = slot_of(row);
      shares[rows] = static_cast<int32_t>(std::min(bottom, (y + 1) * _out_height) - std::max(top, y * _out_height));
    }
    _ink_across.down(sums, shares, rows, below_half, out + static_cast<size_t>(r - first) * out_stride);
  }
}

// The row's values, each share times, onto the sums. The values are _value's, written out
// as its rule rather than looked up, so that the compiler makes the loop wide.
void RowScaler::add_to_column_sums(const unsigned char* row, int32_t held, uint32_t share, uint32_t* sums) const {
#if defined(__x86_64__)
  if (has_avx512_words())
    return add_to_column_sums_avx512(row, held, share, sums, _shades, _paper._background, _paper._transparent);
  if (has_avx2())
    return add_to_column_sums_avx2(row, held, share, sums, _shades, _paper._background, _paper._transparent);
#endif
  add_row_to_column_sums(row, held, share, sums, _shades, _paper._background, _paper._transparent);
}

// An out row from its columns' sums: each out column's area, then its mean, or whether ink
// covers half of it.
void RowScaler::row_from_column_sums(const uint32_t* sums, unsigned char* out) const {
  const int64_t whole = int64_t{_width} * _height;
  const int64_t whole_pixel = _out_width;  // a picture pixel's width in units
  size_t made = 0;
#if defined(__x86_64__)
  if (_across == Across::kThreeColumns) {
    const int32_t* shares[3] = {_three_shares[0].data(), _three_shares[1].data(), _three_shares[2].data()};
    int32_t begun = 0;
    if (!_shades && has_avx512_words())  // the sums are _width and two more long
      begun = ink_from_column_sums_avx512(sums, _width + 2, _first_columns.data(), shares, _out_width, whole, out);
    const int32_t* rest[3] = {shares[0] + begun, shares[1] + begun, shares[2] + begun};
    made = static_cast<size_t>(begun + row_from_column_sums_avx2(sums, _first_columns.data() + begun, rest,
                                                                 _out_width - begun, _shades, whole, out + begun));
  } else if (_across == Across::kThreeColumnsInDoubles) {
    const double* shares[3] = {_three_wide_shares[0].data(), _three_wide_shares[1].data(),
                               _three_wide_shares[2].data()};
    made = static_cast<size_t>(row_from_column_sums_avx2(sums, _first_columns.data(), shares, _out_width, whole, out));
  }
#endif
  for (size_t x = made; x < static_cast<size_t>(_out_width); ++x) {
    const Span& span = _spans[x];
    uint64_t inner = 0;
    for (int32_t i = span.first + 1; i < span.last; ++i) inner += sums[i];
    const int64_t area = int64_t{sums[span.first]} * span.first_share + int64_t{sums[span.last]} * span.last_share +
                         static_cast<int64_t>(inner) * whole_pixel;
    out[x] = _shades ? static_cast<unsigned char>((area + whole / 2) / whole) : 2 * area >= whole;
  }
}

unsigned char RowScaler::pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= _out_width || y >= _out_height) return 0;
  if (!_shrink) {
    const int32_t row = centre(y, _height, _out_height);
    return value_at(_pixels + static_cast<size_t>(row) * _stride, _column_of[static_cast<size_t>(x)], held(row));
  }
  const int64_t x0 = int64_t{x} * _width, x1 = x0 + _width, y0 = int64_t{y} * _height, y1 = y0 + _height;
  int64_t area = 0;
  for (int64_t j = y0 / _out_height; j * _out_height < y1; ++j) {
    const int64_t down = std::min(y1, (j + 1) * _out_height) - std::max(y0, j * _out_height);
    for (int64_t i = x0 / _out_width; i * _out_width < x1; ++i) {
      const int64_t across = std::min(x1, (i + 1) * _out_width) - std::max(x0, i * _out_width);
      area +=
          value_at(_pixels + static_cast<size_t>(j) * _stride, static_cast<int32_t>(i), held(static_cast<int32_t>(j))) *
          across * down;
    }
  }
  const int64_t whole = int64_t{_width} * _height;
  return _shades ? static_cast<unsigned char>((area + whole / 2) / whole) : 2 * area >= whole;
}
