// Error diffusion on rows of darkness, top to bottom: Floyd-Steinberg, each row from the
// left, 7/16 of a pixel's error to the right, 3/16 below left, 5/16 below, 1/16 below right.
#pragma once

#include <cstdint>
#include <vector>

class Dither {
 public:
  explicit Dither(int32_t width);
  // The next row: its darkness (0 white to 255 black) becomes ink (1) where the pixel,
  // with the error it was passed, is darker than mid-grey, and paper (0) elsewhere.
  void row(unsigned char* pixels);

 private:
  int32_t _width;
  std::vector<int> _here, _below;  // errors for this row and the next, a guard column each side
  bool _here_quiet = true;         // no error waits in this row
};
