/*
 * Feeds hand-made LZW code streams and generated GIF files to the decoders and checks the pixels,
 * the row counts and the results. The lower-level tests go through decode(), which sets up the
 * decoder's shared host state, runs one decoder from the table and then collects what it left in
 * the picture and in current_line. The same cases run on each table entry, with the expected
 * pixels adjusted where the picture began as zeroes. Later tests call read_GIF_First_Image
 * instead, to watch rows being announced as final and to compare reading from a file with reading
 * from memory. The last one checks the order of interlaced rows by itself.
 */
#include "gif/decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gif/gif.h"
#include "gif/outline.h"
#include "gif/reader.h"
#include "image/fill_listener.h"
#include "image/img.h"
#include "testing/gif_builder.h"
#include "testing/gif_writer.h"
#include "testing/memory_stream.h"
#include "testing/reference_decoder.h"
#include "tests/test_support.h"

namespace {

// Fills the picture before decoding, so a pixel that still holds it was not written. The expected
// pixels in the tables below must not use 0xEE as a real value, or as_left() would turn it into 0.
constexpr unsigned char kUntouched = 0xEE;

// Every test runs on the program's decoder, row by row and straight into a fresh picture,
// and on the decoder as designed.
using DecoderFn = int16_t (*)(int32_t);
struct NamedDecoder {
  const char* name;
  DecoderFn decode;
  bool fresh;  // the picture holds zeroes, which the decoder may decode straight into
};
// The first two entries share one function and differ in the fresh flag alone. Tests that depend
// on which decoder runs therefore compare the function pointer, not the name.
const NamedDecoder kDecoders[] = {{"decoder", decoder, false},
                                  {"decoder straight into a fresh picture", decoder, true},
                                  {"reference decoder", reference_decoder, false}};

struct Decoded {
  int result;
  int32_t rows;  // rows delivered
  std::vector<unsigned char> pixels;
  long consumed;  // bytes the decoder read
};

// The order matters: the picture is sized and filled first, then handed to the decoder's host
// state, and current_line is read before another decode can change it.
Decoded decode(const NamedDecoder& dec, const Bytes& data, int width, int height) {
  MemoryStream stream(data.data(), data.size());
  Img img;
  img.resize(width, height, 256);
  // A fresh picture keeps the zeroes that resize() gave it, as decoding straight into it relies on
  // them.
  if (!dec.fresh) std::memset(img._pixels, kUntouched, img.pixel_count());
  set_decoder_host(stream.get(), &img, false, width, height, dec.fresh);
  Decoded d;
  d.result = dec.decode(width);
  d.rows = current_line;
  d.pixels.assign(img._pixels, img._pixels + img.pixel_count());
  // The stream begins at 0, so its position is the number of bytes taken.
  d.consumed = std::ftell(stream.get());
  return d;
}

using P = std::vector<unsigned char>;
constexpr unsigned char U = kUntouched;

// The pixels the decoder must leave: a fresh picture's untouched pixels stay 0.
P as_left(const NamedDecoder& dec, P expected) {
  // For a fresh picture {1, 2, U} becomes {1, 2, 0}; for the others the marker stays, so stray
  // writes past the last pixel show.
  if (dec.fresh)
    for (unsigned char& p : expected) p = p == U ? 0 : p;
  return expected;
}

TEST(Decoder, CodeStreams) {
  for (const NamedDecoder& dec : kDecoders) {
    SCOPED_TRACE(dec.name);
    struct Case {
      const char* name;
      int code_size;
      // Each pair is a code and the bits it is written with. With code size 2, clear is 4, end is
      // 5 and the first free entry is 6. In the first case 2 makes entry 6 = (1, 2) and 6 makes
      // entry 7 = (2, 1). The next free entry is then 8, so the end code takes 4 bits.
      std::vector<CodeStream::Code> codes;
      int width, height;
      int rows;
      P pixels;
    };
    // In the case with a chain from before a clear, the second 4 resets the table but entry 7
    // still holds (2, 1). Code 3 gives 3. The first 7 is above the next free entry, 6, so it
    // repeats the last string and its first pixel: 3, 3. The second 7 equals the next free entry,
    // so it expands the previous code, 7 itself, through the old entry to 2, 1 and adds the
    // remembered first pixel, 3. With code size 9, pixel 300 is kept as 300 - 256 = 44.
    const std::vector<Case> cases = {
        {"entry just made, end read with 4 bits",
         2,
         {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 4}},
         10,
         1,
         1,
         {1, 2, 1, 2, U, U, U, U, U, U}},
        {"code equal to the next free entry", 2, {{4, 3}, {3, 3}, {6, 3}, {5, 3}}, 3, 1, 1, {3, 3, 3}},
        {"code above the next free entry", 2, {{4, 3}, {3, 3}, {7, 3}, {5, 3}}, 3, 1, 1, {3, 3, 3}},
        {"double clear acts as one", 2, {{4, 3}, {4, 3}, {1, 3}, {5, 3}}, 1, 1, 1, {1}},
        {"clear then end", 2, {{4, 3}, {5, 3}}, 2, 1, 0, {U, U}},
        {"first code after a clear above the table is pixel 0", 2, {{4, 3}, {6, 3}, {5, 3}}, 1, 1, 1, {0}},
        {"no leading clear: the first code makes no entry", 2, {{1, 3}, {2, 3}, {6, 3}, {5, 4}}, 4, 1, 1, {1, 2, 1, 2}},
        {"a chain walked into entries made before a clear: their suffixes are as they were made",
         2,
         {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 4}, {8, 4}, {4, 4}, {3, 3}, {7, 3}, {7, 3}, {5, 4}},
         15,
         1,
         1,
         {1, 2, 1, 2, 2, 1, 1, 2, 2, 3, 3, 3, 2, 1, 3}},
        {"code size 9 keeps a pixel's low 8 bits", 9, {{512, 10}, {300, 10}, {513, 10}}, 1, 1, 1, {44}},
        {"code size 8", 8, {{256, 9}, {200, 9}, {7, 9}, {258, 9}, {257, 9}}, 4, 1, 1, {200, 7, 200, 7}},
    };
    for (const Case& c : cases) {
      CodeStream stream(c.code_size);
      stream.add(c.codes);
      const Decoded d = decode(dec, stream.image_data(), c.width, c.height);
      EXPECT_EQ(d.result, 0) << c.name;
      EXPECT_EQ(d.rows, c.rows) << c.name;
      EXPECT_EQ(d.pixels, as_left(dec, c.pixels)) << c.name;
    }
  }
}

TEST(Decoder, RowsOfWidthFive) {
  for (const NamedDecoder& dec : kDecoders) {
    SCOPED_TRACE(dec.name);
    std::vector<int> twelve, ten;
    // Twelve pixels fill two rows of five and leave two over, which tests a short last row. Ten
    // fill two rows exactly, so an end code right after them must not count a third.
    for (int i = 0; i < 12; ++i) twelve.push_back(i % 4);
    for (int i = 0; i < 10; ++i) ten.push_back(3 - i % 4);
    struct Case {
      const char* name;
      Bytes data;
      int rows;
      P pixels;
    };
    // The same twelve pixels give three rows with an end code and two without one. The end code is
    // what makes a partly filled row count; when the data just stops, even its two decoded pixels
    // stay out of the picture.
    const std::vector<Case> cases = {
        {"12 pixels and an end code: the short last row counts",
         literal_stream(2, twelve).image_data(),
         3,
         {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, U, U, U}},
        {"exactly 10 pixels: no third row",
         literal_stream(2, ten).image_data(),
         2,
         {3, 2, 1, 0, 3, 2, 1, 0, 3, 2, U, U, U, U, U}},
        {"12 pixels, then the file ends: the unfinished row is dropped",
         literal_stream(2, twelve, false).image_data(255, false),
         2,
         {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, U, U, U, U, U}},
        {"codes across one-byte sub-blocks",
         literal_stream(2, twelve).image_data(1),
         3,
         {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, U, U, U}},
    };
    for (const Case& c : cases) {
      const Decoded d = decode(dec, c.data, 5, 3);
      EXPECT_EQ(d.result, 0) << c.name;
      EXPECT_EQ(d.rows, c.rows) << c.name;
      EXPECT_EQ(d.pixels, as_left(dec, c.pixels)) << c.name;
    }
  }
}

TEST(Decoder, CodeWidthGrowsToTwelveBitsAndAFullTableStopsGrowing) {
  for (const NamedDecoder& dec : kDecoders) {
    SCOPED_TRACE(dec.name);
    // 6000 single-pixel codes of code size 8 with no clear: the table fills at 4096 entries
    // and the codes stay 12 bits wide.
    std::vector<int> pixels;
    // 37 is odd, so each run of 256 pixels holds every byte value once. Entries start at 258 and
    // each code after the first makes one, so entry 4095 is made by code 3839 and over 2000 codes
    // follow with the table full.
    for (int i = 0; i < 6000; ++i) pixels.push_back((i * 37) % 256);
    const Decoded d = decode(dec, literal_stream(8, pixels, true, true, false).image_data(), 6000, 1);
    EXPECT_EQ(d.result, 0);
    // Stops here if the row was not delivered, as the comparison below would then fail on pixels
    // that were never written.
    ASSERT_EQ(d.rows, 1);
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(d.pixels[static_cast<size_t>(i)], pixels[static_cast<size_t>(i)]) << i;
  }
}

TEST(Decoder, Failures) {
  for (const NamedDecoder& dec : kDecoders) {
    SCOPED_TRACE(dec.name);
    const struct {
      const char* name;
      Bytes data;
      // A code size that cannot be read gives -1, and one outside 2 to 9 gives -20. Size 9 itself
      // is accepted, as the code stream cases show.
      int result;
    } cases[] = {
        {"empty stream", {}, -1},           {"code size 1", {1, 1, 0, 0}, -20},
        {"code size 0", {0, 1, 0, 0}, -20}, {"code size 10", {10, 1, 0, 0}, -20},
        {"code size 255", {255}, -20},
    };
    for (const auto& c : cases) {
      const Decoded d = decode(dec, c.data, 4, 1);
      EXPECT_EQ(d.result, c.result) << c.name;
      EXPECT_EQ(d.rows, 0) << c.name;
      if (dec.decode == reference_decoder) {  // the program's decoder reads ahead
        EXPECT_EQ(d.consumed, 1) << c.name << ": nothing after the code size is read";
      }
    }
  }
}

TEST(Decoder, TerminatorWithoutEndCodeEndsTheData) {
  for (const NamedDecoder& dec : kDecoders) {
    SCOPED_TRACE(dec.name);
    // Six pixels at width 3 are exactly two rows, so no unfinished row clouds the count when the
    // end code is missing.
    Bytes data = literal_stream(2, {1, 2, 3, 1, 2, 3}, false).image_data();
    const size_t terminator_end = data.size();
    // These bytes form a valid sub-block of five bytes with its own terminator. A decoder that
    // went on past the first terminator would find codes here and deliver more pixels.
    data.insert(data.end(), {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0});  // must stay unread
    const Decoded d = decode(dec, data, 3, 4);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.rows, 2);
    if (dec.decode == reference_decoder) {
      EXPECT_EQ(d.consumed, static_cast<long>(terminator_end)) << "nothing after the terminator is read";
    }
  }
}

TEST(Decoder, ACircularChainEndsTheDecodingInsteadOfOverflowing) {
  for (const NamedDecoder& dec : kDecoders) {
    SCOPED_TRACE(dec.name);
    // Clear, pixel 1, then code 7 twice while the next free entry is 6 and 7: the second
    // makes entry 7 its own prefix, and the third 7 walks that circle.
    CodeStream stream(2);
    stream.add({{4, 3}, {1, 3}, {7, 3}, {7, 3}, {7, 4}, {7, 4}, {5, 4}});
    // The picture has room for 200 pixels, far more than the valid codes give. What a circular
    // chain expands to is left open: the test asks for a normal result and for the first row,
    // whose two pixels come from code 1 and the first 7, before the circle is walked.
    const Decoded d = decode(dec, stream.image_data(), 2, 100);
    EXPECT_EQ(d.result, 0);
    EXPECT_GE(d.rows, 1);
    EXPECT_EQ(d.pixels[0], 1);
    EXPECT_EQ(d.pixels[1], 1);
  }
}

TEST(Decoder, RowsBeyondThePictureAreDropped) {
  for (const NamedDecoder& dec : kDecoders) {
    SCOPED_TRACE(dec.name);
    std::vector<int> pixels(40, 3);
    // Forty pixels at width 4 are ten rows for a picture of two. The surplus must be dropped
    // without touching the memory after the picture.
    const Decoded d = decode(dec, literal_stream(2, pixels).image_data(), 4, 2);
    EXPECT_EQ(d.result, 0);
    // The program's decoder stops once every row has its place; the picture is the same.
    EXPECT_EQ(d.rows, dec.decode == reference_decoder ? 10 : 2);
    EXPECT_EQ(d.pixels, P(8, 3));
  }
}

// What a listener for final rows saw, told every 14: the rows it was told of, as they stood
// then.
struct RowsSeen : FillListener {
  // The 14 is the number of rows between calls, the same as the cell height passed to
  // read_GIF_First_Image below.
  RowsSeen() : FillListener(14) {}
  std::vector<int32_t> counts;
  std::vector<std::vector<unsigned char>> rows;
  void rows_final(const Img& picture, int32_t final_rows) override {
    counts.push_back(final_rows);
    // Copies the rows, because the test must later compare them with the finished picture, and a
    // pointer would show the later state. Rows are taken at the picture's own stride.
    rows.emplace_back(picture._pixels, picture._pixels + static_cast<size_t>(final_rows) * picture._width);
  }
};

TEST(Decoder, RowsToldFinalStayAsTheyWere) {
  const struct {
    const char* name;
    int width, height;
    bool interlaced;
    // Must be smaller than the encoded file, since it is subtracted from its size.
    size_t cut;   // bytes cut off the file's end
    size_t told;  // at least this many times
  } cases[] = {
      {"whole cells wide", 64, 300, false, 0, 10},
      {"cut short in the middle of a row", 64, 300, false, 700, 10},
      // Decoded in the order they arrive, an interlaced image's rows are put in their places
      // at the end: none is told of before.
      {"interlaced", 64, 300, true, 0, 0},
      {"interlaced and cut short in the last pass", 64, 300, true, 700, 0},
      {"rows shorter than the picture's: they move at the end", 60, 300, false, 0, 0},
  };
  for (const auto& c : cases) {
    GifPicture gif;
    gif._width = c.width;
    gif._height = c.height;
    gif._colors = 4;
    gif._interlaced = c.interlaced;
    std::mt19937 random(3);
    // Five in seven pixels are 0 on average and the rest random from 0 to 3, which mixes long
    // strings with short ones.
    for (int i = 0; i < c.width * c.height; ++i) gif._pixels.push_back(random() % 7 < 2 ? random() % 4 : 0);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(encode_gif(gif, bytes));
    bytes.resize(bytes.size() - c.cut);

    RowsSeen seen;
    MemoryStream stream(bytes.data(), bytes.size());
    Img picture;
    GifImageStart start;
    // A file cut short still reads with result 0; the rows that did arrive are kept.
    ASSERT_EQ(read_GIF_First_Image(&picture, stream.get(), &start, 8, 14, &seen), 0) << c.name;

    // Where told is 0 this demands that no call came at all. The minimum below would hold for any
    // number of calls then.
    EXPECT_EQ(!seen.counts.empty(), c.told > 0) << c.name;
    EXPECT_GE(seen.counts.size(), c.told) << c.name << ": told every 14 rows";
    for (size_t i = 0; i < seen.counts.size(); ++i) {
      EXPECT_TRUE(i == 0 || seen.counts[i] > seen.counts[i - 1]) << c.name;
      // Compares each copy with the same top rows of the finished picture. This works because a
      // picture that is told of has its final width from the start, so no row moves afterwards.
      const std::vector<unsigned char> now(picture._pixels, picture._pixels + seen.rows[i].size());
      ASSERT_EQ(seen.rows[i], now) << c.name << ": the top " << seen.counts[i] << " rows changed after";
    }
  }
}

// Read from a file its data could fill at a photograph's rate, a picture of several huge
// pages has them made present by a thread of its own as it is decoded: the picture is the
// one read from memory, where none is, whole or cut short.
TEST(Decoder, PagesMadeAheadLeaveThePictureAsDecoded) {
  GifPicture gif;
  gif._width = 2048;
  gif._height = 1200;  // more than two huge pages
  gif._colors = 256;
  std::mt19937 random(8);
  // Keeps the low 8 bits of each number, so all 256 colours occur and the noise hardly compresses.
  for (int i = 0; i < gif._width * gif._height; ++i) gif._pixels.push_back(static_cast<unsigned char>(random()));
  std::vector<unsigned char> whole;
  ASSERT_TRUE(encode_gif(gif, whole));
  const TempDir dir;
  for (const size_t kept : {whole.size(), whole.size() / 2}) {
    const std::vector<unsigned char> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
    const std::string path = dir.file("noise.gif");
    // Opening with "wb" empties the file, so the second round's shorter data leaves nothing of the
    // first round behind.
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    // Buffered bytes may be written out only at the close, so its result counts as much as that of
    // fwrite.
    ASSERT_EQ(std::fclose(out), 0);

    const auto read = [&](FILE* file, Img& picture) {
      GifImageStart start;
      const int32_t result = read_GIF_First_Image(&picture, file, &start, 8, 14);
      // Returns the result together with the _arrived value, so one comparison covers both.
      return std::make_pair(result, start._arrived);
    };
    FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    Img from_file, from_memory;
    const auto file_read = read(in, from_file);
    std::fclose(in);
    MemoryStream stream(bytes.data(), bytes.size());
    const auto memory_read = read(stream.get(), from_memory);
    // Result and size must match before the pixels are compared, since memcmp reads pixel_count()
    // bytes from both pictures.
    ASSERT_EQ(file_read, memory_read) << kept << " bytes";
    ASSERT_EQ(from_file.pixel_count(), from_memory.pixel_count());
    EXPECT_EQ(std::memcmp(from_file._pixels, from_memory._pixels, from_file.pixel_count()), 0) << kept << " bytes";
  }
}

// Rows arrive in four passes: from 0 in steps of 8, from 4 in steps of 8, from 2 in steps of 4 and
// from 1 in steps of 2. For height 9 that is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7. A pass that
// starts below a short picture is skipped, as at height 3, where 4 is missing.
TEST(RowSink, InterlacedRowOrder) {
  const struct {
    int height;
    std::vector<int> order;
  } cases[] = {
      {1, {0}},
      {2, {0, 1}},
      {3, {0, 2, 1}},
      {4, {0, 2, 1, 3}},
      {5, {0, 4, 2, 1, 3}},
      {8, {0, 4, 2, 6, 1, 3, 5, 7}},
      {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
  };
  for (const auto& c : cases) {
    std::vector<int> order;
    for (int k = 0; k < c.height; ++k) order.push_back(interlaced_row(k, c.height));
    EXPECT_EQ(order, c.order) << "height " << c.height;
    // Asks for the row after the last one. A result of at least the height lets a caller recognise
    // it with a plain bounds test.
    EXPECT_GE(interlaced_row(c.height, c.height), c.height) << "a surplus row has no place";
  }
}

}  // namespace
