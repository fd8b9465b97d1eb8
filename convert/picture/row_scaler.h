// Rows of the final grid made from the picture's rows, a band at a time, so that the scaled
// picture is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RowScaler {
 public:
  // A picture of width x height values, rows stride bytes apart, made out_width x
  // out_height. Shrunk (out_width below width), each pixel stands for an area of the
  // picture: with shades, its mean darkness, rounded; else ink (1) where ink (any value but
  // 0) covers at least half of it. Grown, each pixel is the one under its centre: its
  // darkness, or 1 for ink.
  RowScaler(const unsigned char* pixels, size_t stride, int32_t width, int32_t height, int32_t out_width,
            int32_t out_height, bool shades);

  // The picture rows that must be final before out rows [0, end) can be made.
  int32_t rows_needed(int32_t end) const;

  // A thread's own sums.
  struct Scratch {
    std::vector<int32_t> across;  // one picture row summed into the out columns
    std::vector<int64_t> area;    // the out rows of a band, summed over their areas
  };
  // Makes out rows [first, first + count) into out, rows out_stride bytes apart.
  void make(int32_t first, int32_t count, unsigned char* out, size_t out_stride, Scratch& scratch) const;

  // One out pixel, made alone (for the match display).
  unsigned char pixel(int32_t x, int32_t y) const;

 private:
  unsigned char value(unsigned char v) const { return _shades ? v : v != 0; }
  void shrink(int32_t first, int32_t count, unsigned char* out, size_t out_stride, Scratch& scratch) const;
  void grow(int32_t first, int32_t count, unsigned char* out, size_t out_stride) const;

  const unsigned char* _pixels;
  size_t _stride;
  int32_t _width, _height, _out_width, _out_height;
  bool _shades;
  bool _shrink;
  // Shrinking: each picture column's share of the out column it starts in and of the next.
  std::vector<int32_t> _first_out, _share_first, _share_next;
  // Growing: the picture column under the centre of each out column.
  std::vector<int32_t> _column_of;
};
