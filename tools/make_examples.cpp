// Draws the example pictures in examples/: line art, a dithered sphere, the Mandelbrot set
// and a banner. They are the project's own, free of anyone else's rights.
//
//   make_examples <folder>
#include <cmath>
#include <cstdio>
#include <string>

#include "testing/gif_writer.h"

namespace {

// Draws four pictures into memory and writes each as a GIF into the folder named on the command
// line. The drawing functions start from a zero-filled canvas and store one colour index per
// pixel, row by row, with 0 as background. Shading comes from an ordered dither that depends only
// on level and position. Every picture is drawn before the first is written, and the first failed
// write ends the run with status 1.
constexpr double kPi = 3.14159265358979323846;

// 4 x 4 ordered dither: a grey level from 0 (no ink) to 1 (all ink) becomes ink or not.
bool dither(double level, int x, int y) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // The half step keeps both ends exact: level 0 inks nothing and level 1 inks all 16 positions.
  // Level 0.45 gives 7.2, which beats thresholds 0 to 6, so 7 pixels of 16 get ink.
  return level * 16.0 > kBayer[y & 3][x & 3] + 0.5;
}

GifPicture blank(int width, int height, int colors) {
  GifPicture p;
  p._width = width;
  p._height = height;
  p._colors = colors;
  p._pixels.assign(static_cast<size_t>(width) * height, 0);
  return p;
}

GifPicture rings() {
  GifPicture p = blank(640, 448, 2);
  const double cx = 320, cy = 224;
  for (int y = 0; y < p._height; ++y)
    for (int x = 0; x < p._width; ++x) {
      // Scaling y by 1.6 flattens the circles into ellipses wider than they are tall.
      const double r = std::hypot((x - cx) / 1.0, (y - cy) * 1.6);
      const double a = std::atan2((y - cy) * 1.6, x - cx);
      const bool ring = std::fmod(r, 48.0) < 7.0 && r < 330;
      // The remainder is the signed angle to the nearest multiple of 30 degrees. Multiplying by r
      // turns it into an arc length, so the spokes keep their width instead of widening outwards.
      const bool spoke = std::fabs(std::remainder(a, kPi / 6)) * r < 3.5 && r > 40 && r < 330;
      p._pixels[static_cast<size_t>(y) * p._width + x] = (ring || spoke) ? 1 : 0;
    }
  return p;
}

GifPicture sphere() {
  GifPicture p = blank(640, 448, 4);
  const double cx = 300, cy = 224, radius = 200;
  const double lx = -0.5, ly = -0.6, lz = 0.62;  // light from the top left
  for (int y = 0; y < p._height; ++y)
    for (int x = 0; x < p._width; ++x) {
      const double nx = (x - cx) / radius, ny = (y - cy) * 1.6 / radius;
      const double d2 = nx * nx + ny * ny;
      unsigned char ink = 0;
      if (d2 <= 1.0) {
        const double nz = std::sqrt(1.0 - d2);
        // Clamped because surfaces facing away from the light give a negative product.
        const double light = std::max(0.0, nx * lx + ny * ly + nz * lz);
        ink = dither(1.0 - light, x, y) ? 1 : 0;
        // Must follow the dither, which it overrides. 0.96 is about 0.98 of the radius, so the rim
        // is some 4 pixels wide at the sides.
        if (d2 > 0.96) ink = 2;  // a solid rim
      } else if (y > cy + 150 && std::hypot((x - cx - 60) / 260.0, (y - cy - 185) / 22.0) < 1.0) {
        ink = dither(0.45, x, y) ? 3 : 0;  // its shadow
      }
      p._pixels[static_cast<size_t>(y) * p._width + x] = ink;
    }
  return p;
}

GifPicture mandelbrot() {
  GifPicture p = blank(800, 560, 16);
  for (int y = 0; y < p._height; ++y)
    for (int x = 0; x < p._width; ++x) {
      const double cr = -2.2 + 3.0 * x / p._width, ci = -1.2 + 2.4 * y * 1.15 / p._height;
      double zr = 0, zi = 0;
      int n = 0;
      for (; n < 200 && zr * zr + zi * zi < 4; ++n) {
        // Held in t because the next line still needs the old zr.
        const double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
      }
      unsigned char ink;
      if (n == 200)
        ink = 15;
      else
        ink = dither(std::min(1.0, std::log(1.0 + n) / std::log(60.0)) * 0.85, x, y) ? n % 15 + 1 : 0;
      p._pixels[static_cast<size_t>(y) * p._width + x] = ink;
    }
  return p;
}

// Thick letters drawn from strokes, each letter in a 5 x 7 grid of blocks.
GifPicture banner() {
  static const char* kLetters[8][7] = {
      {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"},  // Q
      {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "},  // U
      {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},  // I
      {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"},  // L
      {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"},  // L
      {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "},  // T
      {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"},  // E
      {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"},  // X
  };
  const int block = 12, gap = 16, top = 42, left = 40;
  // The 8, 5 and 7 must match kLetters, or blocks land outside the canvas. The size comes to 672 x
  // 252.
  GifPicture p = blank(left * 2 + 8 * 5 * block + 7 * gap, top * 2 + 7 * block * 2, 2);
  for (int letter = 0; letter < 8; ++letter)
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col) {
        if (kLetters[letter][row][col] != '#') continue;
        const int x0 = left + letter * (5 * block + gap) + col * block;
        const int y0 = top + row * block * 2;
        for (int y = y0; y < y0 + block * 2; ++y)
          for (int x = x0; x < x0 + block; ++x) p._pixels[static_cast<size_t>(y) * p._width + x] = 1;
      }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_examples <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    const char* name;
    GifPicture picture;
  } pictures[] = {
      {"rings.gif", rings()}, {"sphere.gif", sphere()}, {"mandelbrot.gif", mandelbrot()}, {"banner.gif", banner()}};
  for (const auto& [name, picture] : pictures) {
    std::string error;
    // Files written before a failure stay in the folder.
    if (!write_gif(dir + "/" + name, picture, &error)) {
      std::fprintf(stderr, "make_examples: %s: %s\n", name, error.c_str());
      return 1;
    }
  }
  return 0;
}
