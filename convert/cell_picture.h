// The picture as the matching takes it: the GIF's first image, enlarged to whole cells.
#pragma once

#include <cstdint>
#include <cstdio>

#include "convert/picture/picture_settings.h"

class Img;

// read_cell_picture's result when the scaled picture would be too large to hold.
constexpr int32_t kPictureTooLarge = -7000;

// The next multiples of the character cell's width and height.
void round_to_cells(int32_t width, int32_t height, int32_t& cell_width, int32_t& cell_height);

// Whether the picture can be read straight into whole cells: when nothing is done to it
// between the read and the rounding (the designed rule, no scaling).
bool reads_into_whole_cells(const PictureSettings& settings);

// Enlarges the picture to whole cells, the new pixels index 0 (nothing when it has them).
void round_to_whole_cells(Img& picture);

// Reads the first image as the program does (the picture first 10 x 10, the ink rule
// applied, the colour table released, the scaling) and rounds it up to whole cells:
// Read_GIF_Into_Img's result or kPictureTooLarge, the picture unusable unless 0.
int32_t read_cell_picture(FILE* file, Img& picture, const PictureSettings& settings = {});
