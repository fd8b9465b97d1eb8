/*
 * Turns the first image of a GIF into a picture ready for matching: it is read, inked, scaled if
 * columns are set, and rounded up to whole cells. The order matters, since scaling changes the
 * size that the rounding works on.
 */
#include "convert/cell_picture.h"

#include "convert/match/cell_bits.h"
#include "convert/ink_rule.h"
#include "convert/scale.h"
#include "gif/gif.h"
#include "image/img.h"

namespace {

// For a step of 8, 10 becomes 10 + 8 - 2 = 16, while 16 and 0 stay as they are.
int32_t round_up(int32_t size, int32_t step) { return size % step == 0 ? size : size + step - size % step; }

}  // namespace

void round_to_cells(int32_t width, int32_t height, int32_t& cell_width, int32_t& cell_height) {
  cell_width = round_up(width, kCellWidth);
  cell_height = round_up(height, kCellHeight);
}

bool reads_into_whole_cells(const PictureSettings& settings) {
  return settings._ink == InkMode::kIndex && settings._columns == 0;
}

void round_to_whole_cells(Img& picture) {
  int32_t width, height;
  round_to_cells(picture._width, picture._height, width, height);
  if (width != picture._width || height != picture._height) picture.resize(width, height, 256);
}

int32_t read_cell_picture(FILE* file, Img& picture, const PictureSettings& settings) {
  picture.resize(10, 10, 256);
  GifImageStart gif;
  const bool whole_cells_at_once = reads_into_whole_cells(settings);
  // Steps of 1 leave the size as read, for the later steps to work on.
  const int32_t result = read_GIF_First_Image(&picture, file, &gif, whole_cells_at_once ? kCellWidth : 1,
                                              whole_cells_at_once ? kCellHeight : 1);
  if (result != 0) return result;
  apply_ink_rule(picture, settings._ink, gif._table, gif._entries, gif._transparent, gif._arrived);
  // The ink rule still reads the table, so it is released only afterwards.
  delete[] gif._table;
  if (settings._columns > 0 && !scale_to_columns(picture, settings._columns)) return kPictureTooLarge;
  round_to_whole_cells(picture);
  return 0;
}
