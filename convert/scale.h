// Scaling the picture so that its text has a chosen number of columns.
#pragma once

#include <cstdint>

class Img;

// The scaled height for a picture of width x height made columns characters wide:
// rounded to the nearest pixel, halves up, and at least 1.
int64_t scaled_height(int32_t width, int32_t height, int32_t columns);

// Scales the picture, read as ink (any index but 0) and background, to 8 * columns pixels
// wide and scaled_height() high, leaving 1 for ink and 0 for background. Shrunk, a pixel is
// ink when ink covers at least half of the area it stands for; enlarged, it takes the ink
// of the pixel under its centre. A picture already that wide is left as it is. False,
// with the picture unchanged, when the scaled picture would be too large to hold.
bool scale_to_columns(Img& picture, int32_t columns);
