/*
 * Checks how a picture keeps its pixels and palette when it is resized, and how it is saved to and
 * loaded from its file format. The resize tests fill a picture, change its size and compare it
 * with the kept top left corner padded with zeroes, for small buffers and large ones. The file
 * tests compare saved bytes with a known 20-byte file, then load shortened, unusual and impossible
 * variants of it through a temporary file. Together they fix which result each failure gives and
 * when the picture may hold buffers.
 */
#include "image/img.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

// Returns a copy, which stays valid after a resize replaces the buffer. The two pointers in braces
// are the start and end of a range, not two elements.
std::vector<unsigned char> pixels_of(const Img& img) { return {img._pixels, img._pixels + img.pixel_count()}; }

// There must be no more than w * h pixels, as the copy goes by the length of the list and not by
// the picture's size.
void fill(Img& img, int w, int h, const std::vector<unsigned char>& pixels) {
  img.resize(w, h, 4);
  std::copy(pixels.begin(), pixels.end(), img._pixels);
}

struct ResizeCase {
  const char* name;
  int from_w, from_h;
  std::vector<unsigned char> from;
  int to_w, to_h;
  std::vector<unsigned char> expected;
};

TEST(ImgResize, KeepsTheTopLeftAndPadsWithZero) {
  // The 4 x 4 case shrunk to 2 x 2 must give 1, 2, 5, 6: the second row starts at old index 4.
  // Reading with the new stride would give 1, 2, 3, 4.
  const std::vector<ResizeCase> cases = {
      {"grow right and down",
       3,
       2,
       {'a', 'b', 'c', 'd', 'e', 'f'},
       5,
       3,
       {'a', 'b', 'c', 0, 0, 'd', 'e', 'f', 0, 0, 0, 0, 0, 0, 0}},
      {"cut right, grow down", 3, 2, {'a', 'b', 'c', 'd', 'e', 'f'}, 2, 3, {'a', 'b', 'd', 'e', 0, 0}},
      {"grow right, cut down", 3, 2, {'a', 'b', 'c', 'd', 'e', 'f'}, 4, 1, {'a', 'b', 'c', 0}},
      {"shrink reads the old stride",
       4,
       4,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       2,
       2,
       {1, 2, 5, 6}},
      {"same size", 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
      {"to nothing", 2, 2, {1, 2, 3, 4}, 0, 0, {}},
  };
  for (const ResizeCase& c : cases) {
    Img img;
    fill(img, c.from_w, c.from_h, c.from);
    // Kept for the address alone and not read after the resize. The old buffer has to live until
    // its pixels are copied, so the new one cannot share its address.
    const unsigned char* old_buffer = img._pixels;
    img.resize(c.to_w, c.to_h, 4);
    EXPECT_EQ(img._width, c.to_w) << c.name;
    EXPECT_EQ(img._height, c.to_h) << c.name;
    EXPECT_EQ(pixels_of(img), c.expected) << c.name;
    EXPECT_NE(img._pixels, old_buffer) << c.name << ": a resize always makes new buffers";
  }
}

// Large pictures have pixels of their own mapping: they grow, shrink and go the same way.
TEST(ImgResize, LargePicturesKeepTheTopLeftAndPadWithZero) {
  // Each size starts from what the one before left, so the list both grows and shrinks. 1 x 524287
  // is one pixel short of half a mebibyte, and 2049 x 1024 is 1024 pixels over two mebibytes.
  const int sizes[][2] = {{1, 1}, {700, 1000}, {1, (1 << 19) - 1}, {2049, 1024}, {3000, 3000}, {5, 7}};
  Img img;
  fill(img, 2, 2, {1, 2, 3, 4});
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    // Worked out before the resize, since _width and _height change with it. The same goes for
    // before_w, the stride of the saved pixels.
    const int kept_w = std::min(w, img._width), kept_h = std::min(h, img._height);
    const std::vector<unsigned char> before = pixels_of(img);
    const int before_w = img._width;
    img.resize(w, h, 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char want = x < kept_w && y < kept_h ? before[static_cast<size_t>(y) * before_w + x] : 0;
        ASSERT_EQ(img._pixels[static_cast<size_t>(y) * w + x], want) << w << " x " << h << " at " << x << ", " << y;
      }
    // Every pixel written, to the very last, for the next size to keep.
    for (size_t i = 0; i < img.pixel_count(); ++i) img._pixels[i] = static_cast<unsigned char>(i * 7 + 1);
  }
  img.clear();
  // A cleared picture has null pixels, unlike one resized to 0 x 0, which keeps non-null buffers.
  EXPECT_EQ(img._pixels, nullptr);
}

TEST(ImgResize, PaletteKeepsWhatFitsAndAddsBlackEntries) {
  Img img;
  img.resize(1, 1, 16);
  // Red is the index plus one, so no kept entry can pass for a black one that was added.
  for (int i = 0; i < 16; ++i) img._palette[i] = {static_cast<unsigned char>(i + 1), 2, 3};
  img.resize(1, 1, 256);
  ASSERT_EQ(img._num_colors, 256);
  EXPECT_EQ(img._palette[15]._red, 16);
  // Entry 16 is the first one added and 255 the last; both must be black, as must those between
  // them.
  EXPECT_EQ(img._palette[16]._red, 0);
  EXPECT_EQ(img._palette[255]._blue, 0);
  img.resize(1, 1, 4);
  EXPECT_EQ(img._palette[3]._red, 4);
}

TEST(ImgResize, ZeroSizeStaysSizedAndLaterGrowthIsAllZero) {
  Img img;
  fill(img, 2, 2, {1, 2, 3, 4});
  img.resize(0, 0, 0);
  EXPECT_EQ(img._width, 0);
  // The buffers are non-null though they hold nothing, so a picture sized to zero can be told from
  // one that was never sized.
  EXPECT_NE(img._pixels, nullptr);
  EXPECT_NE(img._palette, nullptr);
  img.resize(5, 5, 1);
  // The four old pixels went with the zero size, so growing again must not bring them back.
  EXPECT_EQ(pixels_of(img), std::vector<unsigned char>(25, 0));
}

TEST(ImgResize, AnEmptyImageGrowsIntoBackground) {
  // The picture starts empty; rows a short GIF never reaches must not be left over memory.
  Img img;
  img.resize(10, 10, 256);
  EXPECT_EQ(std::vector<unsigned char>(img._pixels, img._pixels + 100), std::vector<unsigned char>(100, 0));
  EXPECT_EQ(img._palette[255]._red, 0);
}

TEST(ImgResize, ClearOfAnEmptyImageIsHarmless) {
  Img img;
  img.clear();
  // The second call finds the buffers already null and must leave the picture as it was.
  img.clear();
  EXPECT_EQ(img._pixels, nullptr);
  EXPECT_EQ(img._num_colors, 0);
}

// The 2 x 1 image with pixels 1, 0 and palette (0, 0, 0), (255, 255, 255).
const std::vector<unsigned char> kTwoPixelFile = {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};

// The file lives in a temporary directory belonging to this call, so load() must have read all it
// needs before returning.
int read_bytes(Img& img, const std::vector<unsigned char>& bytes) {
  TempDir dir;
  write_file(dir.file("image.dat"), bytes);
  return img.load(dir.file("image.dat").c_str());
}

TEST(ImgFile, SaveWritesTheDocumentedBytes) {
  TempDir dir;
  Img img;
  img.resize(2, 1, 2);
  img._pixels[0] = 1;
  img._pixels[1] = 0;
  // Entry 0 is not set here. The file's three zero bytes for it rely on resize() making new
  // palette entries black.
  img._palette[1] = {0xFF, 0xFF, 0xFF};
  ASSERT_EQ(img.save(dir.file("out.dat").c_str()), 0);
  EXPECT_EQ(read_file(dir.file("out.dat")), kTwoPixelFile);
}

TEST(ImgFile, EveryTruncationGivesItsResult) {
  // Cut inside the width, height, colour count, pixels or palette.
  for (size_t length = 0; length <= kTwoPixelFile.size(); ++length) {
    // The limits add up the parts: three 4-byte numbers end at 4, 8 and 12, two pixels at 14 and
    // two colours of three bytes at 20. A file of 13 bytes has its header but one pixel of two, so
    // it gives 4.
    const int expected = length < 4 ? 1 : length < 8 ? 2 : length < 12 ? 3 : length < 14 ? 4 : length < 20 ? 5 : 0;
    Img img;
    const std::vector<unsigned char> prefix(kTwoPixelFile.begin(), kTwoPixelFile.begin() + static_cast<long>(length));
    const int result = read_bytes(img, prefix);
    EXPECT_EQ(result, expected) << "file cut to " << length << " bytes: " << img_result_text(result);
    EXPECT_STRNE(img_result_text(expected), "unknown result") << "every result has its words";
    // Up to here the header is incomplete, so there is no size to allocate for. After results 4
    // and 5 the state of the buffers is not checked.
    if (expected >= 1 && expected <= 3) {
      EXPECT_EQ(img._pixels, nullptr) << length;
    }
  }
}

TEST(ImgFile, ValidHeadersOfEveryShape) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    int width, height, colors;
  };
  // Bytes after the palette are not an error: the load succeeds and the size and colour count stay
  // as the header says.
  std::vector<unsigned char> with_tail = kTwoPixelFile;
  with_tail.insert(with_tail.end(), {9, 9, 9});
  const std::vector<Case> cases = {
      {"empty image", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
      {"no palette", {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}, 2, 3, 0},
      {"bytes after the palette", with_tail, 2, 1, 2},
  };
  for (const Case& c : cases) {
    Img img;
    EXPECT_EQ(read_bytes(img, c.bytes), 0) << c.name;
    EXPECT_EQ(img._width, c.width) << c.name;
    EXPECT_EQ(img._height, c.height) << c.name;
    EXPECT_EQ(img._num_colors, c.colors) << c.name;
  }
}

TEST(ImgFile, ImpossibleHeadersAreRefusedBeforeAnythingIsAllocated) {
  // Writes each number with its lowest byte first. The cast to unsigned comes before the shift, so
  // -1 becomes four bytes of 0xFF.
  auto header = [](int32_t w, int32_t h, int32_t n) {
    std::vector<unsigned char> bytes;
    for (int32_t v : {w, h, n})
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> shift));
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    int expected;
  };
  std::vector<unsigned char> big_palette = header(1, 1, 0x7FFFFFFF);
  // Supplies the one pixel the header asks for, so that the palette is what falls short, by about
  // 6.4 billion bytes.
  big_palette.push_back(1);
  // 65535 x 65535 is 4294836225, which still fits in 32 unsigned bits but not in signed ones; the
  // next area needs 64. The sizes must be compared with what the file holds before any buffer is
  // made.
  const std::vector<Case> cases = {
      {"negative width", header(-1, 1, 0), kImgBadHeader},
      {"negative height", header(1, -5, 0), kImgBadHeader},
      {"negative colour count", header(1, 1, -1), kImgBadHeader},
      {"65535 x 65535 in 12 bytes", header(65535, 65535, 256), kImgPixelsShort},
      {"area beyond 32 bits", header(0x7FFFFFFF, 0x7FFFFFFF, 0), kImgPixelsShort},
      {"two billion colours", big_palette, kImgPaletteShort},
  };
  for (const Case& c : cases) {
    Img img;
    EXPECT_EQ(read_bytes(img, c.bytes), c.expected) << c.name;
    EXPECT_EQ(img._pixels, nullptr) << c.name << ": nothing may be allocated";
  }
}

TEST(ImgFile, RoundTripKeepsEverything) {
  TempDir dir;
  Img img;
  img.resize(37, 11, 256);
  // 407 pixels in steps of 7 pass through all 256 byte values, so a value changed on the way to
  // the file or back would show.
  for (size_t i = 0; i < img.pixel_count(); ++i) img._pixels[i] = static_cast<unsigned char>(i * 7);
  for (int i = 0; i < 256; ++i)
    img._palette[i] = {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i), 7};
  ASSERT_EQ(img.save(dir.file("a.dat").c_str()), 0);
  Img back;
  ASSERT_EQ(back.load(dir.file("a.dat").c_str()), 0);
  EXPECT_EQ(back._width, 37);
  EXPECT_EQ(back._height, 11);
  EXPECT_EQ(pixels_of(back), pixels_of(img));
  // Entry 200 was given green 255 - 200 = 55. Red, green and blue differ there, so swapped
  // channels would show.
  EXPECT_EQ(back._palette[200]._green, 55);
}

TEST(ImgFile, NeverSizedImageSavesTwelveZeroBytes) {
  TempDir dir;
  Img img;
  ASSERT_EQ(img.save(dir.file("e.dat").c_str()), 0);
  // Width, height and colour count are written as zero, and no pixels or palette follow. The same
  // twelve bytes load as the empty image above.
  EXPECT_EQ(read_file(dir.file("e.dat")), std::vector<unsigned char>(12, 0));
}

TEST(ImgFile, MissingFileGives100AndKeepsTheImage) {
  Img img;
  img.resize(3, 3, 1);
  EXPECT_EQ(img.load("/nonexistent/dir/file.dat"), kImgCannotOpen);
  // The open fails before the picture is touched, so the caller still has the one it had.
  EXPECT_EQ(img._width, 3);
  EXPECT_NE(img._pixels, nullptr);
}

TEST(ImgFile, SaveReportsAFullDevice) {
  Img img;
  // The file would be 12 + 256 + 6 = 274 bytes, little enough to wait in a stream's buffer. The
  // device refuses the data when it is written out, so the error may first appear at the flush or
  // close.
  img.resize(16, 16, 2);
  EXPECT_NE(img.save("/dev/full"), 0) << "a failure to flush must not read as success";
}

}  // namespace

namespace {}  // namespace
