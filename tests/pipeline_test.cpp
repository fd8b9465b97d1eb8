// The program's own order of stages, run whole: every ink mode at a row of widths against
// the plain rule, pictures cut short, and a picture that arrives slowly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/img.h"
#include "testing/gif_builder.h"
#include "testing/gif_read.h"
#include "testing/gif_writer.h"
#include "tests/plain_convert.h"
#include "tests/test_support.h"

namespace {

const char* const kModeNames[] = {"index", "common", "dark", "light", "dither"};
const InkMode kModes[] = {InkMode::kIndex, InkMode::kCommon, InkMode::kDark, InkMode::kLight, InkMode::kDither};

const Img& strip() {
  static Img glyphs;
  if (glyphs._width == 0) glyphs.load((source_dir() + "/data/Quilltex.dat").c_str());
  return glyphs;
}

// The text of the program run headless on the GIF bytes with the settings.
std::vector<unsigned char> program_text(const std::vector<unsigned char>& gif, const std::vector<std::string>& env,
                                        int* status = nullptr) {
  TempDir dir;
  write_file(dir.file("in.gif"), gif);
  const RunResult r = run_detached({quilltex_binary(), dir.file("in.gif"), dir.file("out.txt")}, env);
  if (status) *status = r.status;
  return read_file(dir.file("out.txt"));
}

std::vector<std::string> settings(const char* mode, int columns) {
  std::vector<std::string> env = {std::string("QuilltexInk=") + mode};
  env.push_back(columns > 0 ? "QuilltexColumns=" + std::to_string(columns) : "QuilltexColumns");
  return env;
}

// Colours on either side of mid-grey by one part in a thousand of the luminance rule
// (299 R + 587 G + 114 B = 128000 is mid-grey, light; 127999 is dark), with every
// channel well away from 0, so that any weight one off, a rounding or the threshold's
// edge changes them. The rest: a ramp of greys and colours.
std::vector<std::array<unsigned char, 3>> edge_palette() {
  std::vector<std::array<unsigned char, 3>> palette;
  for (int i = 0; i < 250; ++i)
    palette.push_back({static_cast<unsigned char>(i), static_cast<unsigned char>((i * 7) % 256),
                       static_cast<unsigned char>(255 - i)});
  for (const auto& c : std::vector<std::array<unsigned char, 3>>{
           {61, 153, 175}, {65, 143, 216}, {68, 164, 100}, {63, 158, 144}, {67, 148, 185}, {70, 169, 69}})
    palette.push_back(c);
  return palette;
}

// Shading, noise, flat areas and the edge colours in bands: every rule has work here.
GifPicture test_picture(int width, int height, int colours, bool interlaced, int transparent) {
  GifPicture p;
  p._width = width;
  p._height = height;
  p._colors = colours;
  p._interlaced = interlaced;
  p._transparent = transparent;
  if (colours == 256) p._palette = edge_palette();
  std::mt19937 random(static_cast<unsigned>(width * 31 + height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int index;
      if (y < height / 4)
        index = (x * colours) / width;  // a ramp
      else if (y < height / 2)
        index = static_cast<int>(random() % colours);  // noise
      else if (x < width / 3)
        index = colours == 256 ? 250 + (x / 4 + y / 3) % 6 : colours / 2;  // the edge colours
      else
        index = (x / 9 + y / 7) % 2 ? colours - 1 : 0;            // flat blocks
      if (transparent >= 0 && y % 16 == 15) index = transparent;  // whole rows of paper
      p._pixels.push_back(static_cast<unsigned char>(index));
    }
  return p;
}

// A picture encoded as a GIF file, and read back by giflib.
struct Encoded {
  std::vector<unsigned char> gif;
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  GiflibColours colours;
  std::string why;  // why it could not be, if not
};
bool encode_and_read(const GifPicture& picture, Encoded& e) {
  if (!encode_gif(picture, e.gif)) return (e.why = "cannot be encoded", false);
  return giflib_first_image(e.gif, e.width, e.height, e.pixels, e.colours, e.why);
}

TEST(Pipeline, EveryModeAndWidthAsThePlainRuleGivesIt) {
  ASSERT_GT(strip()._width, 0);
  // A page of a scan: rows of paper alone between rows of a few dashes of ink, anywhere in
  // them, 256 pixels wide (a row's whole runs of 64).
  GifPicture page;
  page._width = 256;
  page._height = 160;
  page._colors = 2;
  page._palette = {{255, 255, 255}, {0, 0, 0}};
  for (int y = 0; y < page._height; ++y)
    for (int x = 0; x < page._width; ++x) page._pixels.push_back(y % 8 >= 5 && (x + 13 * (y / 8)) % 61 < 6);
  const struct {
    const char* name;
    GifPicture picture;
  } pictures[] = {
      {"203 x 157, 256 colours", test_picture(203, 157, 256, false, -1)},
      {"200 x 140 (25 whole cells), 16 colours", test_picture(200, 140, 16, false, -1)},
      {"interlaced 120 x 75", test_picture(120, 75, 256, true, -1)},
      {"transparent index 3", test_picture(97, 61, 256, false, 3)},
      {"black and white", test_picture(203, 157, 2, false, -1)},
      // Large enough for what is counted first to be counted while it is read.
      {"800 x 700, 256 colours", test_picture(800, 700, 256, false, -1)},
      {"a page of dashes between rows of paper", page},
  };
  for (const auto& p : pictures) {
    Encoded e;
    ASSERT_TRUE(encode_and_read(p.picture, e)) << p.name << ": " << e.why;
    const auto& [gif, width, height, pixels, colours, why] = e;
    for (int m = 0; m < 5; ++m) {
      // The picture's own width, fewer columns, its own whole cells, and enlargements.
      for (const int columns : {0, 7, 25, 26, 64}) {
        const std::string label = std::string(p.name) + ", " + kModeNames[m] + ", " + std::to_string(columns);
        int w = width, h = height;
        const std::vector<unsigned char> ink = plain_grid_ink(pixels, width, height, kModes[m], colours, columns, w, h);
        const std::vector<unsigned char> expected = plain_text(ink, w, h, strip());
        EXPECT_EQ(program_text(gif, settings(kModeNames[m], columns)), expected) << label;
      }
    }
  }
}

// grey, as the plain rule gives it: the tones (levels), the transparent colour as paper,
// black and white alone matched as shades too, at its own width, shrunk and enlarged.
TEST(Pipeline, GreyAsThePlainRuleGivesIt) {
  ASSERT_GT(strip()._width, 0);
  // Black and white with a line whose only greys are in its last row of pixels.
  GifPicture last_row;
  last_row._width = 64;
  last_row._height = 42;
  last_row._colors = 4;
  last_row._palette = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {64, 64, 64}};
  for (int y = 0; y < last_row._height; ++y)
    for (int x = 0; x < last_row._width; ++x) last_row._pixels.push_back(y == 13 ? 2 + x % 2 : (x / 3 + y / 5) % 2);
  // Exactly 3 % of the pixels at the light end, or 1 % at the dark end: the cut lies on them.
  GifPicture three_percent;
  three_percent._width = three_percent._height = 100;
  three_percent._colors = 256;
  for (int i = 0; i < 256; ++i)
    three_percent._palette.push_back(
        {static_cast<unsigned char>(i), static_cast<unsigned char>(i), static_cast<unsigned char>(i)});
  GifPicture one_percent = three_percent;
  for (int i = 0; i < 10000; ++i) {
    three_percent._pixels.push_back(static_cast<unsigned char>(i < 300 ? 255 : 60 + (i * 37) % 140));
    one_percent._pixels.push_back(static_cast<unsigned char>(i < 100 ? 0 : 60 + (i * 37) % 140));
  }
  const struct {
    const char* name;
    GifPicture picture;
  } pictures[] = {
      {"203 x 157, 256 colours", test_picture(203, 157, 256, false, -1)},
      {"transparent index 3, a dark colour", test_picture(97, 61, 256, false, 3)},
      {"black and white", test_picture(203, 157, 2, false, -1)},
      {"a line whose greys are all in its last row", last_row},
      {"exactly 3 % white", three_percent},
      {"exactly 1 % black", one_percent},
  };
  for (const auto& p : pictures) {
    Encoded e;
    ASSERT_TRUE(encode_and_read(p.picture, e)) << p.name << ": " << e.why;
    const auto& [gif, width, height, pixels, colours, why] = e;
    for (const int columns : {0, 7, 25, 64}) {
      EXPECT_EQ(program_text(gif, settings("grey", columns)),
                plain_grey_text(pixels, width, height, colours, columns, strip()))
          << p.name << ", " << columns << " columns";
    }
  }
}

// A large picture's grey cells are made ready while it is read, and begin once its tones
// are known: the text is the one made once the picture is read, as an interlaced picture is.
TEST(Pipeline, GreyMadeReadyWhileReadingIsGreyMadeOnceRead) {
  // Counted while read too, and only made ready.
  for (const auto& [width, height] : {std::pair{800, 700}, std::pair{400, 300}})
    for (const int columns : {0, 40}) {
      std::vector<unsigned char> straight, interlaced;
      ASSERT_TRUE(encode_gif(test_picture(width, height, 256, false, -1), straight));
      ASSERT_TRUE(encode_gif(test_picture(width, height, 256, true, -1), interlaced));
      const std::vector<unsigned char> text = program_text(straight, settings("grey", columns));
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text, program_text(interlaced, settings("grey", columns)))
          << width << " x " << height << ", " << columns << " columns";
    }
}

// A wedge of 16 greys from white to black, four characters a step, keeps its steps in grey:
// in order, at least 14 of them apart, white alone as paper, the lightest grey some ink and
// black the inkiest glyphs; at its own width and shrunk to two characters a step.
TEST(Pipeline, GreyKeepsAWedgesSteps) {
  ASSERT_GT(strip()._width, 0);
  GifPicture wedge;
  wedge._width = 16 * 32;
  wedge._height = 3 * 14;
  wedge._colors = 16;
  for (int step = 0; step < 16; ++step) {
    const auto level = static_cast<unsigned char>(255 - 17 * step);
    wedge._palette.push_back({level, level, level});
  }
  for (int y = 0; y < wedge._height; ++y)
    for (int x = 0; x < wedge._width; ++x) wedge._pixels.push_back(static_cast<unsigned char>(x / 32));
  std::vector<unsigned char> gif;
  ASSERT_TRUE(encode_gif(wedge, gif));
  int inkiest = 0;
  std::vector<int> glyph_ink(95);
  for (int g = 0; g < 95; ++g) {
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 8; ++x) glyph_ink[g] += strip()._pixels[y * strip()._width + g * 8 + x] != 0;
    inkiest = std::max(inkiest, glyph_ink[g]);
  }
  for (const int columns : {0, 32}) {
    const std::vector<unsigned char> text = program_text(gif, settings("grey", columns));
    const auto eol = std::find(text.begin(), text.end(), '\r');
    const std::string line(text.begin(), eol);  // the middle line is as every other
    const int per_step = columns == 0 ? 4 : 2;
    ASSERT_EQ(line.size(), 16u * per_step) << columns << " columns";
    std::vector<int> ink(16);
    for (size_t i = 0; i < line.size(); ++i) ink[i / per_step] += glyph_ink[line[i] - 32];
    const std::string label = std::to_string(columns) + " columns: \"" + line + "\"";
    EXPECT_EQ(ink[0], 0) << label;
    EXPECT_GT(ink[1], 0) << label;
    EXPECT_TRUE(std::is_sorted(ink.begin(), ink.end())) << label;
    EXPECT_GE(std::set<int>(ink.begin(), ink.end()).size(), 14u) << label;
    EXPECT_GE(ink[15], per_step * (inkiest - 2)) << label;
  }
}

// The rows, and the end of a row, that a file cut short never holds are background in
// every mode, and the common colour is the most common of the pixels that came: here
// white (index 1) on a black index 0, so that taking what never came as index 0 would
// show as ink in dark, dither and common alike.
TEST(Pipeline, WhatNeverArrivedIsBackgroundInEveryMode) {
  ASSERT_GT(strip()._width, 0);
  // Whole cells wide, and not: the picture's rows are then longer than the image's.
  for (const int width : {16, 13}) {
    const int height = 28;
    const struct {
      const char* name;
      bool interlaced;
      int pixels;  // how many pixels the data holds
      bool end_code;
    } cuts[] = {
        {"cut after ten rows", false, 10 * width, false},
        {"ended by the end code in the middle of a row", false, 10 * width + 3, true},
        {"interlaced, cut in the second pass", true, 6 * width, false},
    };
    for (const auto& cut : cuts) {
      GifFile file;
      file.width = width;
      file.height = height;
      file.global_table_entries = 4;
      file.global_colours = {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255};  // 0 black, 3 white
      file.interlaced = cut.interlaced;
      file.image_data =
          literal_stream(2, std::vector<int>(static_cast<size_t>(cut.pixels), 3), cut.end_code).image_data();
      const Bytes gif = file.bytes();
      // Which pixels came, in picture order.
      std::vector<unsigned char> came(static_cast<size_t>(width * height));
      const int rows = cut.pixels / width;
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      int delivered = 0;
      for (int pass = 0; pass < (cut.interlaced ? 4 : 1); ++pass)
        for (int y = cut.interlaced ? kStart[pass] : 0; y < height; y += cut.interlaced ? kStep[pass] : 1, ++delivered)
          for (int x = 0; x < width; ++x)
            if (delivered < rows || (delivered == rows && cut.end_code && x < cut.pixels % width))
              came[static_cast<size_t>(y * width + x)] = 1;
      for (int m = 0; m < 5; ++m) {
        const bool white_is_ink = kModes[m] == InkMode::kIndex || kModes[m] == InkMode::kLight;
        for (const int columns : {0, 3}) {
          const std::string label = std::string(cut.name) + ", " + std::to_string(width) + " wide, " + kModeNames[m] +
                                    ", " + std::to_string(columns);
          const std::vector<unsigned char> ink = white_is_ink ? came : std::vector<unsigned char>(came.size());
          int w = width, h = height;
          const std::vector<unsigned char> scaled = columns > 0 ? plain_scale(ink, width, height, columns, w, h) : ink;
          int status = -1;
          EXPECT_EQ(program_text(gif, settings(kModeNames[m], columns), &status), plain_text(scaled, w, h, strip()))
              << label;
          EXPECT_EQ(status, 0) << label;
        }
      }
    }
  }
}

// Through a pipe that pauses in the middle of the picture: rows must not be matched before
// they are read, and the time taken counts the reading.
TEST(Pipeline, APictureThatArrivesSlowlyGivesTheSameTextAndItsTime) {
  GifPicture p = test_picture(1024, 640, 256, false, -1);  // 5 888 cells: matched on a second thread too
  std::vector<unsigned char> gif;
  ASSERT_TRUE(encode_gif(p, gif));
  const std::vector<unsigned char> at_once = program_text(gif, {});
  ASSERT_FALSE(at_once.empty());

  TempDir dir;
  const std::string fifo = dir.file("slow.gif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    // Eleven pieces, ten pauses of 0.22 seconds: more than two seconds in all.
    const size_t piece = gif.size() / 11 + 1;
    for (size_t at = 0; at < gif.size(); at += piece) {
      const size_t n = std::min(piece, gif.size() - at);
      if (write(fd, gif.data() + at, n) != static_cast<ssize_t>(n)) break;
      if (at + n < gif.size()) std::this_thread::sleep_for(std::chrono::milliseconds(220));
    }
    close(fd);
  });
  const RunResult r = run_detached({quilltex_binary(), fifo, dir.file("out.txt")});
  writer.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("out.txt")), at_once);
  int hours = -1, minutes = -1, seconds = -1;
  const size_t at = r.err.find("Time taken:\n");
  ASSERT_NE(at, std::string::npos) << r.err;
  ASSERT_EQ(std::sscanf(r.err.c_str() + at + 12, "%d hour%*s %d minute%*s %d second", &hours, &minutes, &seconds), 3)
      << r.err;
  const int taken = hours * 3600 + minutes * 60 + seconds;
  EXPECT_GE(taken, 2) << r.err;
  EXPECT_LT(taken, 120) << r.err;
}

}  // namespace
