// Every readable picture of the corpus converted, the smaller ones also by the plain rule.
#include <gtest/gtest.h>

#include <memory>

#include "convert/aimg.h"
#include "convert/cell_picture.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
#include "image/img.h"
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
  screen->frame_due = false;
  int converted = 0, checked = 0;
  for (const std::string& file : corpus_files()) {
    Img picture;
    const std::vector<unsigned char> bytes = read_file(file);
    MemoryStream stream(bytes.data(), bytes.size());
    if (read_cell_picture(stream.get(), picture) != 0) continue;
    const int32_t w = picture._width, h = picture._height;
    std::unique_ptr<ASCII_Img> text(Img2Ascii(&picture, "in.gif", "out.txt"));
    ++converted;
    ASSERT_EQ(text->_width, w / 8) << file;
    ASSERT_EQ(text->_height, h / 14) << file;
    if (picture.pixel_count() > kPlainCheckPixels) continue;
    std::unique_ptr<ASCII_Img> plain(plain_img2ascii(picture, "in.gif", "out.txt", strip));
    ++checked;
    ASSERT_EQ(std::string(text->_text, picture.pixel_count() / 112),
              std::string(plain->_text, picture.pixel_count() / 112))
        << file;
  }
  std::printf("corpus: %d pictures converted, %d of them checked against the plain rule\n", converted, checked);
  EXPECT_GT(converted, 300);
}

}  // namespace
