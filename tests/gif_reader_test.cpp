/*
 * Builds small GIF files record by record, reads them through read_gif_bytes and checks the result
 * code, the size, the pixels and the colour table handed back. Most tests start from the same
 * one-pixel image and change the fields under test before turning it into bytes, so a failure
 * points at that record. The cases cover files cut inside each record, tables, extensions before
 * the image, a second image, data that stops early and interlacing.
 */
#include <gtest/gtest.h>

#include "gif/gif.h"
#include "gif/result_text.h"
#include "testing/gif_builder.h"
#include "testing/gif_read.h"
#include "testing/gif_writer.h"

namespace {

// The single pixel has index 3, the highest that code size 2 can hold, so it cannot be mistaken
// for the 0 of an unwritten pixel.
GifFile one_pixel_image() {
  GifFile f;
  f.screen_width = f.screen_height = 1;
  f.global_table_entries = 4;
  f.image_data = literal_stream(2, {3}).image_data();
  return f;
}

// The length must not exceed the size of the bytes, or the end iterator would lie outside them.
Bytes cut(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)); }

TEST(GifReader, FailuresOfEveryRecord) {
  GifFile with_table = one_pixel_image();
  // The cuts below follow from this layout: 20 falls in the table at 13..24 and 30 in the
  // descriptor at 25..34. A cut to 35 ends just before the code size, so the decoder itself
  // reports -1.
  const Bytes whole = with_table.bytes();  // 13 header bytes, 12 of table, descriptor at 25
  GifFile local = one_pixel_image();
  local.global_table_entries = 0;
  local.local_table_entries = 8;
  const Bytes local_bytes = local.bytes();  // descriptor 13..22, local table 23..46
  GifFile zero_width = one_pixel_image(), zero_height = one_pixel_image();
  zero_width.width = 0;
  zero_height.height = 0;
  GifFile code_size_1 = one_pixel_image(), code_size_10 = one_pixel_image();
  code_size_1.image_data = {1, 1, 0, 0};
  code_size_10.image_data = {10, 1, 0, 0};
  GifFile extension_cut = one_pixel_image();
  // The sub-block announces 10 bytes but holds 2. The separator that follows is swallowed as its
  // data, so no image is found.
  extension_cut.before_image = {0x21, 0xFE, 10, 'a', 'b'};
  extension_cut.image_data.clear();
  extension_cut.after_image.clear();
  const struct {
    const char* name;
    Bytes bytes;
    int result;
  } cases[] = {
      {"5 bytes", cut(whole, 5), 1},
      {"12 bytes", cut(whole, 12), 1},
      {"global table cut", cut(whole, 20), -2001},
      {"no image separator", Bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}), -2002},
      {"descriptor cut", cut(whole, 30), -2002},
      {"extension runs past the end", extension_cut.bytes(), -2002},
      {"zero width", zero_width.bytes(), -2003},
      {"zero height", zero_height.bytes(), -2003},
      {"local table cut", cut(local_bytes, 40), -2004},
      {"code size missing", cut(whole, 35), -1},
      {"code size 1", code_size_1.bytes(), -20},
      {"code size 10", code_size_10.bytes(), -20},
  };
  for (const auto& c : cases) {
    const ReadResult r = read_gif_bytes(c.bytes);
    EXPECT_EQ(r.result, c.result) << c.name << ": " << gif_result_text(r.result);
    EXPECT_STRNE(gif_result_text(c.result), "unknown result") << c.name << ": every result has its words";
    // These results come before decoding, so the picture must still have the 10 x 10 size that
    // read_gif_bytes gave it. After -1 and -20, which come from the decoder, the size is left
    // open.
    if (c.result > 0 || c.result <= -2001) {
      EXPECT_EQ(r.width, 10) << c.name << ": the picture is untouched before decoding";
    }
  }
}

TEST(GifReader, ColourTablesHandedBack) {
  const struct {
    const char* name;
    int global, local;
    bool table;
    // ReadResult starts this at -1, so the 0 expected without a table shows that the reader did
    // set it.
    long entries;
  } cases[] = {
      {"neither", 0, 0, false, 0},          {"global of 2", 2, 0, true, 2},
      {"global of 256", 256, 0, true, 256}, {"local of 256 replaces global of 4", 4, 256, true, 256},
      {"local only", 0, 16, true, 16},
  };
  for (const auto& c : cases) {
    // The pixel stays 3 in each case, even with the table of 2 entries, where index 3 has no
    // colour.
    GifFile f = one_pixel_image();
    f.global_table_entries = c.global;
    f.local_table_entries = c.local;
    const ReadResult r = read_gif_bytes(f.bytes());
    ASSERT_EQ(r.result, 0) << c.name << gif_result_text(r.result);
    EXPECT_EQ(r.table, c.table) << c.name;
    EXPECT_EQ(r.table_entries, c.entries) << c.name;
    EXPECT_EQ(r.pixels, Bytes({3})) << c.name << ": tables never change the pixels";
    EXPECT_EQ(r.width, 1) << c.name;
  }
}

// A comma is 44, the byte that starts an image descriptor. A reader that searched for it without
// skipping extensions by their sub-blocks would start an image inside the data.
TEST(GifReader, ExtensionsAndStrayBytesBeforeTheImage) {
  const Bytes comment_with_comma = extension(0xFE, {'a', ',', 'b'});
  const Bytes control_delay_44 = extension(0xF9, {0x05, 44, 0, 44});  // delay 44, transparent 44
  Bytes xmp = extension(0xFF, {'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'});
  const Bytes xmp_data = extension(0x01, Bytes(600, ','));  // long, with commas across sub-blocks
  xmp.insert(xmp.end(), xmp_data.begin(), xmp_data.end());
  const struct {
    const char* name;
    Bytes before;
  } cases[] = {
      {"comment holding a comma", comment_with_comma}, {"delay and transparent index of 44", control_delay_44},
      {"application data full of commas", xmp},        {"stray bytes", Bytes({0x00, 0x3B, 0x99})},
      {"empty comment", Bytes({0x21, 0xFE, 0x00})},
  };
  for (const auto& c : cases) {
    GifFile f = one_pixel_image();
    f.before_image = c.before;
    const ReadResult r = read_gif_bytes(f.bytes());
    EXPECT_EQ(r.result, 0) << c.name << gif_result_text(r.result);
    EXPECT_EQ(r.pixels, Bytes({3})) << c.name;
  }
}

TEST(GifReader, PositionIgnoredOnlyTheFirstImageRead) {
  GifFile f = one_pixel_image();
  f.screen_width = f.screen_height = 100;
  f.left = 10;
  f.top = 20;
  f.width = 40;
  f.height = 30;
  f.image_data = literal_stream(2, std::vector<int>(1200, 2)).image_data();
  GifFile second = one_pixel_image();
  Bytes second_image = second.bytes();
  // Skips 13 header bytes and 12 of table, so the copy starts at the second image's descriptor.
  // Its pixel is 3 while the first image is all 2, so decoding on into it would show.
  f.after_image.assign(second_image.begin() + 25, second_image.end());  // another image, then the trailer
  const ReadResult r = read_gif_bytes(f.bytes());
  ASSERT_EQ(r.result, 0) << gif_result_text(r.result);
  EXPECT_EQ(r.width, 40);
  EXPECT_EQ(r.height, 30);
  EXPECT_EQ(r.pixels, Bytes(1200, 2));
}

TEST(GifReader, CutDataKeepsTheRowsDecoded) {
  GifFile f = one_pixel_image();
  f.width = 4;
  f.height = 4;
  // Nine pixels at width 4 fill two rows and begin a third. With no end code and no terminator,
  // the ninth pixel is dropped with its row and the lower half stays 0.
  f.image_data = literal_stream(2, std::vector<int>(9, 1), false).image_data(255, false);
  f.after_image.clear();
  const ReadResult r = read_gif_bytes(f.bytes());
  EXPECT_EQ(r.result, 0) << gif_result_text(r.result);
  EXPECT_EQ(r.pixels, Bytes({1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(GifReader, InterlacedImagesComeOutInImageOrder) {
  // Heights 1 to 9 run from pictures with one pass to the first in which the opening pass has two
  // rows, 0 and 8.
  for (int height = 1; height <= 9; ++height) {
    GifPicture p;
    p._width = 3;
    p._height = height;
    p._colors = 16;
    p._interlaced = true;
    // Row y is filled with y + 1, so a row in the wrong place shows, and so does one never
    // written, which would be 0.
    for (int i = 0; i < 3 * height; ++i) p._pixels.push_back(static_cast<unsigned char>(i / 3 + 1));
    Bytes bytes;
    ASSERT_TRUE(encode_gif(p, bytes));
    const ReadResult r = read_gif_bytes(bytes);
    ASSERT_EQ(r.result, 0) << "height " << height << gif_result_text(r.result);
    EXPECT_EQ(r.pixels, p._pixels) << "height " << height;
  }
}

}  // namespace
