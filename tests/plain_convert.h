// The conversion written out straightforwardly, pixel by pixel and call by call, to check
// the fast one against.
#pragma once

#include <vector>

#include "convert/picture/picture_settings.h"
#include "testing/gif_read.h"

class Img;
class ASCII_Img;

// What the mode makes of each pixel, from giflib's colours: 1 for ink and 0 else, or for
// kDither the darkness, 255 - luminance (0 for the transparent colour).
std::vector<unsigned char> plain_values(const std::vector<unsigned char>& pixels, int width, int height, InkMode mode,
                                        const GiflibColours& colours);

// Floyd-Steinberg over the whole picture of darkness at once: 1 for ink, 0 else.
std::vector<unsigned char> plain_dither(const std::vector<unsigned char>& darkness, int width, int height);

// The picture's ink at its own width: plain_values, dithered for kDither.
std::vector<unsigned char> plain_ink(const std::vector<unsigned char>& pixels, int width, int height, InkMode mode,
                                     const GiflibColours& colours);

// The picture's ink on the grid of columns characters (0: its own width), of out_width x
// out_height: the values scaled (darkness averaged for kDither), then dithered for kDither.
std::vector<unsigned char> plain_grid_ink(const std::vector<unsigned char>& pixels, int width, int height, InkMode mode,
                                          const GiflibColours& colours, int columns, int& out_width, int& out_height);

// A two-colour picture (1 ink) scaled as the columns setting asks, pixel by pixel: the
// width 8 * columns and the height in proportion, halves up, at least 1. Shrunk, a pixel
// is ink when ink covers at least half of the area it stands for (with shades: the mean
// darkness of that area, halves up); enlarged, it is the pixel under its centre. Already
// that wide: as it is.
std::vector<unsigned char> plain_scale(const std::vector<unsigned char>& ink, int width, int height, int columns,
                                       int& out_width, int& out_height, bool shades = false);

// The text file grey makes, worked out pixel by pixel: each pixel's darkness (255 -
// luminance, the transparent colour paper); unless the palette is of black and white alone,
// tones from every pixel: levels (3 % at the light end, 1 % at the dark, at most twice the
// contrast); the darkness scaled by area to the grid of columns (0: its own width), whole
// cells of paper around it; every cell through the tones and choose_shade.
std::vector<unsigned char> plain_grey_text(const std::vector<unsigned char>& pixels, int width, int height,
                                           const GiflibColours& colours, int columns, const Img& strip);

// The text file the designed conversion makes of a two-colour picture: enlarged to whole
// cells with background, every cell matched by plain_cell_char, lines ending in CR LF.
std::vector<unsigned char> plain_text(const std::vector<unsigned char>& ink, int width, int height, const Img& strip);

// The character for the cell at column 8 * column, row 14 * line of the picture, compared
// with the glyphs of the strip pixel by pixel.
int plain_cell_char(const Img& picture, long line, long column, const Img& strip);

// The whole conversion with every status line, progress bar and match display drawn.
ASCII_Img* plain_img2ascii(const Img& picture, const char* gif_name, const char* text_name, const Img& strip);
