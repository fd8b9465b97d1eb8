// The large pictures of the speed comparison:
//   shapes.gif   4096 x 4096, two colours, smooth filled shapes
//   noise.gif    4096 x 4096, 256 colours of noise
//   strokes.gif  2048 x 2048, thin text-like strokes
//   noise2.gif   4096 x 4096, two colours of noise
//   tiny.gif     32 x 32, a ring
//
//   make_bench_pictures <folder>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "testing/gif_writer.h"

namespace {

// Every pixel starts as index 0, so the makers of shapes and strokes need only set the ink.
GifPicture blank(int size, int colors) {
  GifPicture p;
  p._width = p._height = size;
  p._colors = colors;
  p._pixels.assign(static_cast<size_t>(size) * size, 0);
  return p;
}

// Sums a field around 60 random centres and inks where it passes a threshold, so that neighbouring
// blobs melt together into smooth outlines. The fixed seed gives the same picture on every run.
GifPicture shapes() {
  GifPicture p = blank(4096, 2);
  std::mt19937 random(11);
  struct Blob {
    double x, y, r;
  };
  std::vector<Blob> blobs;
  // Braces evaluate from left to right, so the draws go to x, y and r in that order; radii run
  // from 80 to 579.
  for (int i = 0; i < 60; ++i) blobs.push_back({random() % 4096 * 1.0, random() % 4096 * 1.0, 80.0 + random() % 500});
  for (int y = 0; y < 4096; ++y)
    for (int x = 0; x < 4096; ++x) {
      double field = 0;
      // The + 1.0 keeps the division finite at a blob's centre. Alone, a blob with r = 100 is
      // inked out to about 91 pixels, where 10000 / (d * d + 1) falls to 1.2.
      for (const Blob& b : blobs) field += b.r * b.r / ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) + 1.0);
      p._pixels[static_cast<size_t>(y) * 4096 + x] = field > 1.2 ? 1 : 0;
    }
  return p;
}

GifPicture noise() {
  GifPicture p = blank(4096, 256);
  std::mt19937 random(12);
  // The cast keeps the low eight bits, and each value from 0 to 255 is a valid index for 256
  // colours.
  for (auto& pixel : p._pixels) pixel = static_cast<unsigned char>(random());
  return p;
}

GifPicture two_colour_noise() {
  GifPicture p = blank(4096, 2);
  std::mt19937 random(14);
  for (auto& pixel : p._pixels) pixel = static_cast<unsigned char>(random() & 1);
  return p;
}

GifPicture tiny() {
  GifPicture p = blank(32, 2);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int d = (x - 16) * (x - 16) + (y - 16) * (y - 16);
      // Squared distances strictly between 64 and 196: a ring from radius 8 to radius 14 around
      // (16, 16).
      p._pixels[static_cast<size_t>(y) * 32 + x] = d > 64 && d < 196 ? 1 : 0;
    }
  return p;
}

GifPicture strokes() {
  // Lines of "handwriting": short strokes, one or two pixels wide, between baselines.
  GifPicture p = blank(2048, 2);
  std::mt19937 random(13);
  // 85 lines, the last baseline at 84 * 24 + 18 = 2034, still inside the picture.
  for (int line = 0; line < 2048 / 24; ++line) {
    const int base = line * 24 + 18;
    for (int x = 8; x < 2040;) {
      const int letter = 4 + static_cast<int>(random() % 9);
      for (int stroke = 0; stroke < 3; ++stroke) {
        const double x0 = x + random() % letter, y0 = base - static_cast<double>(random() % 14);
        const double x1 = x + random() % letter, y1 = base - static_cast<double>(random() % 14);
        // A stroke spans at most 11 pixels across and 13 down, so 32 steps move it less than half
        // a pixel each and leave no gaps.
        for (int t = 0; t <= 32; ++t) {
          const int px = static_cast<int>(x0 + (x1 - x0) * t / 32), py = static_cast<int>(y0 + (y1 - y0) * t / 32);
          // A letter may begin at x = 2039 and reach 11 pixels further, past the right edge; those
          // points are dropped.
          if (px >= 0 && px < 2048 && py >= 0 && py < 2048) p._pixels[static_cast<size_t>(py) * 2048 + px] = 1;
        }
      }
      // Two pixels between letters, and about one time in six 8 more, like the space between
      // words.
      x += letter + 2 + (random() % 6 == 0 ? 8 : 0);
    }
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bench_pictures <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const struct {
    const char* name;
    GifPicture (*make)();
  } pictures[] = {{"shapes.gif", shapes},
                  {"noise.gif", noise},
                  {"noise2.gif", two_colour_noise},
                  {"strokes.gif", strokes},
                  {"tiny.gif", tiny}};
  // The first picture that fails ends the run with 1; those written before it stay in the folder.
  for (const auto& [name, make] : pictures) {
    std::string error;
    if (!write_gif(dir + "/" + name, make(), &error)) {
      std::fprintf(stderr, "make_bench_pictures: %s: %s\n", name, error.c_str());
      return 1;
    }
  }
  return 0;
}
