#include "convert/cell_picture.h"

#include "convert/cell_bits.h"
#include "convert/ink_rule.h"
#include "convert/scale.h"
#include "gif/gif.h"
#include "image/img.h"

namespace {

int32_t round_up(int32_t size, int32_t step) { return size % step == 0 ? size : size + step - size % step; }

}  // namespace

void round_to_cells(int32_t width, int32_t height, int32_t& cell_width, int32_t& cell_height) {
  cell_width = round_up(width, kCellWidth);
  cell_height = round_up(height, kCellHeight);
}

int32_t read_cell_picture(FILE* file, Img& picture, const PictureSettings& settings) {
  picture.resize(10, 10, 256);
  GifImageStart gif;
  const int32_t result = read_GIF_First_Image(&picture, file, &gif);
  if (result != 0) return result;
  apply_ink_rule(picture, settings._ink, gif._table, gif._entries, gif._transparent);
  delete[] gif._table;
  if (settings._columns > 0 && !scale_to_columns(picture, settings._columns)) return kPictureTooLarge;
  int32_t width, height;
  round_to_cells(picture._width, picture._height, width, height);
  picture.resize(width, height, 256);
  return 0;
}
