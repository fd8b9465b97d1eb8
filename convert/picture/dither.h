// Error diffusion on rows of darkness, top to bottom: Floyd-Steinberg, each row from the
// left, 7/16 of a pixel's error to the right, 3/16 below left, 5/16 below, 1/16 below right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Dither {
 public:
  explicit Dither(int32_t width);
  // The next row: its darkness (0 white to 255 black) becomes ink (1) where the pixel,
  // with the error it was passed, is darker than mid-grey, and paper (0) elsewhere.
  void row(unsigned char* pixels);
  // The next count rows, stride bytes apart, as row() would make them one by one.
  void rows(unsigned char* first, size_t stride, int32_t count);
  // The same without the processor's vector instructions.
  void rows_plain(unsigned char* first, size_t stride, int32_t count);

 private:
  // Up to 15 rows at once, with the vector instructions; whether any error is passed on.
  bool group_avx2(unsigned char* first, size_t stride, int32_t count);

  int32_t _width;
  // Errors passed to the next row, between the two rows made together, and to the row after
  // them; a guard column each side.
  std::vector<int> _here, _between, _below;
  bool _here_quiet = true;  // no error waits in this row
  // A group's rows with room either side, what is passed beside them, and the rows as steps,
  // each three pixels behind the one above.
  std::vector<unsigned char> _rows;
  std::vector<int16_t> _passed, _skewed;
};
