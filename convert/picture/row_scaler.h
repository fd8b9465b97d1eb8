// Rows of the final grid made from the picture's rows, a band at a time, so that the scaled
// picture is never held whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/picture/cell_bits.h"
#include "convert/picture/ink_across.h"

class RowScaler {
 public:
  // A picture of width x height values, rows stride bytes apart, made out_width x
  // out_height. Shrunk (out_width below width), each pixel stands for an area of the
  // picture: with shades, its mean darkness, rounded; else ink (1) where ink (any value but
  // the paper's) covers at least half of it. Grown, each pixel is the one under its centre:
  // its darkness, or 1 for ink.
  // With arrived (how many pixels of each row came from the file), the others are paper too.
  RowScaler(const unsigned char* pixels, size_t stride, int32_t width, int32_t height, int32_t out_width,
            int32_t out_height, bool shades, Paper paper = {}, const std::vector<int32_t>* arrived = nullptr);

  // The picture rows that must be final before out rows [0, end) can be made.
  int32_t rows_needed(int32_t end) const;

  // A thread's own sums: the picture's columns summed down into an out row; or, across
  // first, the last four picture rows summed across, and which rows they are.
  struct Scratch {
    std::vector<uint32_t> column_sums;
    static constexpr int kAcrossRows = 4;
    std::vector<int16_t> across_sums;
    int32_t across_rows[kAcrossRows];
  };
  // Makes out rows [first, first + count) into out, rows out_stride bytes apart.
  void make(int32_t first, int32_t count, unsigned char* out, size_t out_stride, Scratch& scratch) const;

  // One out pixel, made alone (for the match display).
  unsigned char pixel(int32_t x, int32_t y) const;

 private:
  unsigned char value(unsigned char v) const { return _value[v]; }
  // How many pixels of row y hold the picture.
  int32_t held(int32_t y) const { return _arrived ? std::min(_width, (*_arrived)[static_cast<size_t>(y)]) : _width; }
  unsigned char value_at(const unsigned char* row, int32_t x, int32_t held) const {
    return x < held ? value(row[x]) : 0;
  }
  void shrink(int32_t first, int32_t count, unsigned char* out, size_t out_stride, Scratch& scratch) const;
  void shrink_across_first(int32_t first, int32_t count, unsigned char* out, size_t out_stride, Scratch& scratch) const;
  void add_to_column_sums(const unsigned char* row, int32_t held, uint32_t share, uint32_t* sums) const;
  void row_from_column_sums(const uint32_t* sums, unsigned char* out) const;
  void grow(int32_t first, int32_t count, unsigned char* out, size_t out_stride) const;

  const unsigned char* _pixels;
  size_t _stride;
  int32_t _width, _height, _out_width, _out_height;
  bool _shades;
  Paper _paper;
  const std::vector<int32_t>* _arrived;
  bool _shrink;
  std::array<unsigned char, 256> _value;  // each value as it counts: its darkness, or 1 for ink
  // Shrinking: the picture columns each out column covers, first to last, and how much of
  // the first and the last falls in it (those between fall in it whole).
  struct Span {
    int32_t first, last, first_share, last_share;
  };
  std::vector<Span> _spans;
  // Shrinking by less than 2, where the processor has AVX2: no out column covers more than
  // three picture columns, so each is summed as three from its first, in 32 bits where every
  // area fits, else, with shades, in doubles (ink that large keeps the spans).
  enum class Across { kSpans, kThreeColumns, kThreeColumnsInDoubles };
  Across _across = Across::kSpans;
  std::vector<int32_t> _first_columns;
  std::vector<int32_t> _three_shares[3];
  std::vector<double> _three_wide_shares[3];
  // Ink shrunk by less than 2 both ways, where the processor has AVX-512 VBMI: across first.
  bool _ink_across_first = false;
  InkAcross _ink_across;
  // Growing: the picture column under the centre of each out column.
  std::vector<int32_t> _column_of;
};
