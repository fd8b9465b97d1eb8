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
  // The next count rows, stride bytes apart, as row() would make them one by one. Rows of
  // black and white alone that no error reaches make no error of their own; those marked in
  // plain_rows (bit r for row r, as plain_rows() finds them) are then left as they are, 255
  // for ink.
  void rows(unsigned char* first, size_t stride, int32_t count, uint32_t plain_rows = 0);
  // The same without the processor's vector instructions.
  void rows_plain(unsigned char* first, size_t stride, int32_t count, uint32_t plain_rows = 0);
  // Of count rows (at most 32), those of only paper (0) and black (255): bit r for row r.
  // They can be found before the rows above are made, on any thread.
  static uint32_t plain_rows(const unsigned char* first, size_t stride, int32_t width, int32_t count);

  // The error waiting for the next row (empty when none waits), and a diffusion that goes on
  // from it: another Dither that resumes it makes the rows this one would make next.
  std::vector<int16_t> waiting() const;
  void resume(const std::vector<int16_t>& waiting);

 private:
  // Up to 15 rows at once, with the vector instructions; whether any error is passed on.
  bool group_avx2(unsigned char* first, size_t stride, int32_t count);
  // Whether the row passes nothing on and needs no more: quiet, and of black and white alone
  // (made as ink of 1 unless known already).
  bool passes_nothing(unsigned char* pixels, bool known_plain);
  void diffuse_row(unsigned char* pixels);  // row() once the row is known to need it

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
