// Every readable picture of the corpus converted, the smaller ones also by the plain rule.
#include <gtest/gtest.h>

#include <memory>

#include "convert/aimg.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
#include "convert/picture/final_grid.h"
#include "driver/run.h"
#include "image/img.h"
#include "testing/gif_read.h"
#include "testing/memory_backend.h"
#include "testing/memory_stream.h"
#include "tests/plain_convert.h"
#include "tests/test_support.h"

namespace {

constexpr size_t kPlainCheckPixels = 300000;  // the plain rule is slow: smaller pictures only

TEST(CorpusConversion, EveryReadablePictureConverts) {
  REQUIRE_CORPUS_OR_SKIP();
  const std::string home = source_dir() + "/data";
  homedir = home.c_str();
  Img strip;
  ASSERT_EQ(strip.load((home + "/Quilltex.dat").c_str()), 0);
  auto screen = use_memory_screen(80, 25);
  // Leaves out intermediate frames, as only the text is compared here.
  screen->frame_due = false;
  int converted = 0, checked = 0;
  for (const std::string& file : corpus_files()) {
    Img picture;
    const std::vector<unsigned char> bytes = read_file(file);
    MemoryStream stream(bytes.data(), bytes.size());
    // An unreadable file is skipped, not failed; the lower limit on converted at the end keeps the
    // test from passing with hardly any picture read.
    if (read_designed_picture(stream.get(), picture) != 0) continue;
    // Noted before the conversion, which receives the picture by a pointer it could change it
    // through.
    const int32_t w = picture._width, h = picture._height;
    std::unique_ptr<ASCII_Img> text(Img2Ascii(&picture, "in.gif", "out.txt"));
    ++converted;
    ASSERT_EQ(text->_width, w / 8) << file;
    ASSERT_EQ(text->_height, h / 14) << file;
    // A picture of exactly 300000 pixels is still checked.
    if (picture.pixel_count() > kPlainCheckPixels) continue;
    std::unique_ptr<ASCII_Img> plain(plain_img2ascii(picture, "in.gif", "out.txt", strip));
    ++checked;
    // For a picture of whole cells, pixels / 112 is columns times lines: 16 x 28 gives 448 / 112 =
    // 4 characters.
    ASSERT_EQ(std::string(text->_text, picture.pixel_count() / 112),
              std::string(plain->_text, picture.pixel_count() / 112))
        << file;
  }
  std::printf("corpus: %d pictures converted, %d of them checked against the plain rule\n", converted, checked);
  EXPECT_GT(converted, 300);
}

// Each ink mode through the program's path equals the designed conversion of the two-colour
// picture the mode's rule gives, computed from giflib's reading of the file.
TEST(CorpusConversion, EveryInkModeEqualsConvertingItsTwoColourPicture) {
  REQUIRE_CORPUS_OR_SKIP();
  const std::string home = source_dir() + "/data";
  homedir = home.c_str();
  use_memory_screen(80, 25)->frame_due = false;
  // The order must match names, and both must keep the five entries that the loops and solid count
  // on.
  const InkMode modes[] = {InkMode::kIndex, InkMode::kCommon, InkMode::kDark, InkMode::kLight, InkMode::kDither};
  const char* names[] = {"index", "common", "dark", "light", "dither"};
  // solid[m] counts the larger pictures in which mode m gives over 80 % ink. It is only printed
  // and decides nothing.
  int compared = 0, large = 0, solid[5] = {};
  for (const std::string& file : corpus_files()) {
    const std::vector<unsigned char> bytes = read_file(file);
    int w = 0, h = 0;
    std::vector<unsigned char> pixels;
    GiflibColours colours;
    std::string why;
    // Judged by the size the file claims, before anything is decoded; the limit is 1048576 pixels.
    if (claimed_gif_pixels(bytes.data(), bytes.size()) > (1u << 20)) continue;
    if (!giflib_first_image(bytes, w, h, pixels, colours, why)) continue;
    Img readable;
    MemoryStream first(bytes.data(), bytes.size());
    if (read_designed_picture(first.get(), readable) != 0) continue;  // a file only giflib reads
    ++compared;
    const bool counted = w >= 100 && h >= 100;
    large += counted;
    for (int m = 0; m < 5; ++m) {
      Img ours;
      // Starts at a size unrelated to the file, which the run has to replace.
      ours.resize(10, 10, 256);
      // A new stream for each mode, so that reading begins at the first byte again.
      MemoryStream stream(bytes.data(), bytes.size());
      ConversionRun run;
      run._gif = stream.get();
      run._settings._ink = modes[m];
      std::unique_ptr<ASCII_Img> ours_text;
      ASSERT_EQ(run_conversion(run, ours, ours_text), 0) << file;

      const std::vector<unsigned char> ink = plain_ink(pixels, w, h, modes[m], colours);
      size_t ink_pixels = 0;
      // Adding the values counts the ink only as long as plain_ink marks it with 1 and the rest
      // with 0.
      for (unsigned char p : ink) ink_pixels += p;
      // Whole-number form of more than 80 %: of 10000 pixels, 8000 give 40000 > 40000 and do not
      // count, 8001 do.
      if (counted && ink_pixels * 5 > ink.size() * 4) ++solid[m];
      Img two_colour;
      two_colour.resize(w, h, 256);
      std::copy(ink.begin(), ink.end(), two_colour._pixels);
      int32_t cw, ch;
      round_to_cells(w, h, cw, ch);
      // Widened only after the copy: ink has rows of w, and a flat copy into rows of cw would
      // slant the picture.
      two_colour.resize(cw, ch, 256);
      std::unique_ptr<ASCII_Img> designed(Img2Ascii(&two_colour, "in.gif", "out.txt"));
      ASSERT_EQ(std::string(ours_text->_text, static_cast<size_t>(cw / 8) * (ch / 14)),
                std::string(designed->_text, static_cast<size_t>(cw / 8) * (ch / 14)))
          << file << " with " << names[m];
    }
  }
  std::printf("ink modes: %d pictures compared; of the %d at least 100 x 100, over 80 %% ink:", compared, large);
  // Without any picture of 100 x 100 the share is printed as 0 instead of dividing by zero.
  for (int m = 0; m < 5; ++m) std::printf(" %s %.0f %%", names[m], large ? 100.0 * solid[m] / large : 0.0);
  std::printf("\n");
  EXPECT_GT(compared, 300);
}

}  // namespace
