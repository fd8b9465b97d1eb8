// A slight shrink of ink with AVX-512 VBMI, across first: each picture row's ink is summed
// across into its out columns once, in 16 bits, and an out row is then the two or three
// picture rows it covers, each times the height of it that falls in the out row. Summed down
// first, a picture row is read and written as 32-bit sums for each out row it falls in, and
// nearly every row of a slight shrink falls in two. The areas are whole numbers, so the
// order gives the same ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class InkAcross {
 public:
  // Plans out_width columns of a picture width wide: each out column's first picture column
  // and the widths of its first three that fall in it, first_column and shares[3] as
  // RowScaler keeps them. False where a sum could pass 15 bits or 64 out columns reach over
  // 128 picture columns (a shrink by nearly 2).
  bool plan(const int32_t* first_column, const int32_t* const* shares, int32_t out_width, int32_t width);

  // How many 16-bit sums a row's take.
  size_t sums_length() const { return _firsts.size(); }

  // The ink of count picture rows (one or two, stride bytes apart from first: any value but
  // the two of paper, and from held[k] on, none) summed across into sums[k], sums_length()
  // of them, in an order of the plan's own. With rows_after, as many rows after them are in
  // the picture, and are fetched meanwhile.
  void across(const unsigned char* first, size_t stride, const int32_t* held, int count, bool rows_after,
              unsigned char paper, unsigned char other_paper, int16_t* const* sums) const;

  // An out row of ink from the sums of the one to three picture rows it covers, each times
  // its share: ink where the area is above below_half. Each area must fit 31 bits.
  void down(const int16_t* const* sums, const int32_t* shares, int rows, int32_t below_half, unsigned char* out) const;

 private:
  template <int kRows, bool kOnePaper>
  void across_rows(const unsigned char* first, size_t stride, const int32_t* held, bool rows_after, unsigned char paper,
                   unsigned char other_paper, int16_t* const* sums) const;

  int32_t _out_width = 0;
  std::vector<int32_t> _bases;   // each 64 out columns' first picture column
  std::vector<uint8_t> _firsts;  // each out column's first picture column, from its 64's base
  std::vector<int16_t> _shares;  // for each 64 out columns, the widths of each of the three
};
