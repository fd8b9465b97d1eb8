// The real-world corpus and generated pictures, read by us and by giflib.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>

#include "gif/gif.h"
#include "image/img.h"
#include "testing/gif_read.h"
#include "testing/gif_writer.h"
#include "testing/memory_stream.h"
#include "tests/test_support.h"

namespace {

// Each call to compare() adds to exactly one of the three: agree, giflib_failed or one line in
// disagreements. So their sum is the number of pictures compared, and the corpus test can work out
// its totals from them.
struct Comparison {
  int agree = 0, giflib_failed = 0;
  std::vector<std::string> disagreements;
};

// The picture read at once into whole cells is giflib's, padded with index 0.
bool whole_cells_agree(const std::vector<unsigned char>& bytes, int w, int h,
                       const std::vector<unsigned char>& theirs) {
  MemoryStream stream(bytes.data(), bytes.size());
  Img picture;
  GifImageStart start;
  if (read_GIF_First_Image(&picture, stream.get(), &start, 8, 14) != 0) return false;
  // Rounds up to whole cells of 8 by 14: a 13 x 29 image must come back as 16 x 42, while a width
  // of 64 stays 64.
  const int cw = (w + 7) / 8 * 8, ch = (h + 13) / 14 * 14;
  if (picture._width != cw || picture._height != ch) return false;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      // The two buffers have different strides, w for giflib's and cw for ours. The bounds test
      // comes first, so the padding is never looked up in giflib's smaller buffer.
      const unsigned char want = x < w && y < h ? theirs[static_cast<size_t>(y) * w + x] : 0;
      if (picture._pixels[static_cast<size_t>(y) * cw + x] != want) return false;
    }
  return true;
}

void compare(const std::string& name, const std::vector<unsigned char>& bytes, Comparison& tally) {
  int w = 0, h = 0;
  std::vector<unsigned char> theirs;
  std::string why;
  const bool giflib_ok = giflib_first_image(bytes, w, h, theirs, why);
  // Our reader runs even when giflib failed. Its result is then not judged, but the file has still
  // been through it.
  const ReadResult ours = read_gif_bytes(bytes);
  if (!giflib_ok) {
    ++tally.giflib_failed;
    return;
  }
  // The checks go from coarse to fine: result, size, pixels, then a second read into whole cells.
  // Each relies on those before it, so a picture is reported once, under the first thing that
  // differs.
  if (ours.result != 0) {
    tally.disagreements.push_back(name + ": giflib reads it, we give " + std::to_string(ours.result));
  } else if (ours.width != w || ours.height != h) {
    tally.disagreements.push_back(name + ": size " + std::to_string(ours.width) + "x" + std::to_string(ours.height) +
                                  ", giflib " + std::to_string(w) + "x" + std::to_string(h));
  } else if (ours.pixels != theirs) {
    size_t first = 0;
    while (first < theirs.size() && ours.pixels[first] == theirs[first]) ++first;
    tally.disagreements.push_back(name + ": pixels differ from index " + std::to_string(first));
  } else if (!whole_cells_agree(bytes, w, h, theirs)) {
    tally.disagreements.push_back(name + ": read into whole cells, the picture differs from giflib's, padded");
  } else {
    ++tally.agree;
  }
}

std::string list(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// Files giflib decodes that we read otherwise on purpose, and why.
const std::map<std::string, std::string> kIntendedDifferences = {
    {"image-gif/tests/samples/set_hsts.gif", "LZW code size 1: giflib takes it, we refuse sizes outside 2 to 9 (-20)"},
};

TEST(Corpus, EveryFileIsReadAndAgreesWithGiflibWhereverItDecodes) {
  REQUIRE_CORPUS_OR_SKIP();
  const std::vector<std::string> files = corpus_files();
  // Guards against a missing or nearly empty corpus, with which the loop below would pass having
  // compared next to nothing.
  ASSERT_GT(files.size(), 1000u);
  Comparison tally;
  int intended = 0;
  for (const std::string& file : files) {
    // Drops the corpus directory and the slash after it. What is left must be spelled like the
    // keys of kIntendedDifferences.
    const std::string name = file.substr(corpus_dir().size() + 1);
    // A tally for this file alone, so that an intended difference can be left out before anything
    // is added to the total.
    Comparison one;
    compare(name, read_file(file), one);
    if (!one.disagreements.empty() && kIntendedDifferences.count(name)) {
      ++intended;
      continue;
    }
    tally.agree += one.agree;
    tally.giflib_failed += one.giflib_failed;
    tally.disagreements.insert(tally.disagreements.end(), one.disagreements.begin(), one.disagreements.end());
  }
  // A listed file that comes to agree, or that giflib stops decoding, is not counted as intended,
  // so the list cannot go stale unnoticed.
  EXPECT_EQ(intended, static_cast<int>(kIntendedDifferences.size())) << "an intended difference went away";
  std::printf(
      "corpus: %zu files; giflib decodes %d, %d agree, %d differ as intended, %zu disagree; giflib fails on %d\n",
      files.size(), tally.agree + intended + static_cast<int>(tally.disagreements.size()), tally.agree, intended,
      tally.disagreements.size(), tally.giflib_failed);
  EXPECT_TRUE(tally.disagreements.empty()) << list(tally.disagreements);
}

TEST(Corpus, GeneratedPicturesAgreeWithGiflib) {
  // A fixed seed gives the same noise on each run, so a failing name can be reproduced.
  std::mt19937 random(2026);
  Comparison tally;
  const struct { int w, h; } sizes[] = {{1, 1}, {7, 3}, {13, 29}, {300, 7}, {64, 64}, {257, 131}};
  // Eight colour counts, two row orders, six sizes and three patterns make 288 pictures.
  for (int colors = 2; colors <= 256; colors *= 2)
    for (bool interlaced : {false, true})
      for (const auto& size : sizes)
        for (int pattern = 0; pattern < 3; ++pattern) {
          GifPicture p;
          p._width = size.w;
          p._height = size.h;
          p._colors = colors;
          p._interlaced = interlaced;
          // For pattern 1, x = 10 and y = 6 give 2 + 2 = 4 before the remainder. For pattern 2,
          // the corner of the 64 x 64 picture gives (1024 + 1024) / 40 = 51, which is 3 with 16
          // colours.
          for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
              // Noise fills the table and forces clears; bands and circles make long strings.
              const int value =
                  pattern == 0 ? static_cast<int>(random() % colors)
                  : pattern == 1
                      ? (x / 5 + y / 3) % colors
                      : ((x - size.w / 2) * (x - size.w / 2) + (y - size.h / 2) * (y - size.h / 2)) / 40 % colors;
              p._pixels.push_back(static_cast<unsigned char>(value));
            }
          std::vector<unsigned char> bytes;
          ASSERT_TRUE(encode_gif(p, bytes));
          const std::string name = std::to_string(colors) + " colours " + std::to_string(size.w) + "x" +
                                   std::to_string(size.h) + (interlaced ? " interlaced" : "") + " pattern " +
                                   std::to_string(pattern);
          compare(name, bytes, tally);
          // Agreement between the two readers would not show a picture that was encoded wrongly,
          // so ours is also held against the pixels drawn.
          const ReadResult ours = read_gif_bytes(bytes);
          EXPECT_EQ(ours.pixels, p._pixels) << name << ": the picture as drawn";
        }
  // compare() reports no disagreement when giflib fails, so without this check a file giflib
  // rejects would pass unjudged.
  EXPECT_EQ(tally.giflib_failed, 0);
  EXPECT_TRUE(tally.disagreements.empty()) << list(tally.disagreements);
}

}  // namespace
