// What a run holds at most: bounded by what its data fills, not by what a file claims.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tuning.h"
#include "testing/gif_builder.h"
#include "tests/test_support.h"

namespace {

// A picture of width x height whose data is one pixel.
Bytes one_pixel_claim(int width, int height, bool interlaced) {
  GifFile gif;
  gif.screen_width = gif.screen_height = 1;
  gif.width = width;
  gif.height = height;
  gif.interlaced = interlaced;
  gif.image_data = literal_stream(2, {1}).image_data();
  return gif.bytes();
}

// Noise: count pixels of 256 colours.
std::vector<int> noise(int count) {
  std::vector<int> pixels;
  unsigned x = 12345;
  for (int i = 0; i < count; ++i) pixels.push_back(static_cast<int>((x = x * 1103515245u + 12345u) >> 24));
  return pixels;
}

// A picture of width x height whose data is about a million pixels of noise, then `clears`
// clear codes that fill nothing more.
Bytes clear_codes_claim(int width, int height, int clears) {
  GifFile gif;
  gif.screen_width = gif.screen_height = 1;
  gif.width = width;
  gif.height = height;
  gif.global_table_entries = 256;
  // 3839 pixels fill the table from a clear to the clear the encoder then writes, so the
  // noise ends with codes nine bits wide.
  CodeStream stream = literal_stream(8, noise(3839 * 300), false);
  for (int i = 0; i < clears; ++i) stream.add(256, 9);
  gif.image_data = stream.image_data();
  return gif.bytes();
}

// Noise of 256 colours for the first count pixels of a picture of width x height.
Bytes noise_claim(int width, int height, int count) {
  const std::vector<int> pixels = noise(count);
  GifFile gif;
  gif.screen_width = gif.screen_height = 1;
  gif.width = width;
  gif.height = height;
  gif.global_table_entries = 256;
  gif.image_data = literal_stream(8, pixels).image_data();
  return gif.bytes();
}

long cells_of(long width, long height) { return (width + 7) / 8 * ((height + 13) / 14); }

TEST(Memory, AClaimCostsWhatItsDataFills) {
  TempDir dir;
  write_file(dir.file("one.gif"), one_pixel_claim(1, 1, false));
  write_file(dir.file("interlaced.gif"), one_pixel_claim(65535, 65535, true));
  write_file(dir.file("straight.gif"), one_pixel_claim(65535, 65535, false));
  write_file(dir.file("clears.gif"), clear_codes_claim(20000, 20000, 28 << 20));
  write_file(dir.file("noise.gif"), noise_claim(8192, 8192, 200000));
  // What any run holds: the program, its buffers and its glyphs.
  const RunResult least = run_detached({quilltex_binary(), dir.file("one.gif"), dir.file("out.txt")});
  ASSERT_EQ(least.status, 0) << least.err;
  constexpr long kMiB = 1024;
  const struct {
    const char* name;
    std::string gif;
    long cells;
    long allowance_kib;  // beyond 3 bytes a cell: what the run may hold besides its cells
    bool through_a_pipe;
  } cases[] = {
      {"65535 x 65535 claimed, one pixel of data, interlaced", "interlaced.gif", cells_of(65535, 65535), 16 * kMiB,
       false},
      {"65535 x 65535 claimed, one pixel of data", "straight.gif", cells_of(65535, 65535), 16 * kMiB, false},
      // Pages made ahead of the decoder for data that fills nothing would be hundreds of MiB.
      {"20000 x 20000 claimed, a million pixels, then 31 MiB of clear codes", "clears.gif", cells_of(20000, 20000),
       16 * kMiB, false},
      // A pipe that pauses tells nothing of what is to come: no page is made ahead. Each
      // thread that matches holds a band of 14 rows of its own, and once the picture is read
      // there are as many as the processors (1.8 MiB here with 16 of them).
      {"8192 x 8192 claimed, 200 000 pixels, through a pipe that pauses", "noise.gif", cells_of(8192, 8192),
       4 * kMiB + kMostMatchingThreads * 14 * 8192 / 1024, true},
  };
  for (const auto& c : cases)
    for (const char* ink : {"index", "common", "dither", "grey"}) {
      const std::string label = std::string(c.name) + ", " + ink;
      const std::vector<std::string> argv =
          c.through_a_pipe ? std::vector<std::string>{"/bin/sh",
                                                      "-c",
                                                      "{ head -c 1000 \"$1\"; sleep 0.3; tail -c +1001 \"$1\"; } | "
                                                      "\"$0\" /dev/stdin \"$2\"",
                                                      quilltex_binary(),
                                                      dir.file(c.gif),
                                                      dir.file("out.txt")}
                           : std::vector<std::string>{quilltex_binary(), dir.file(c.gif), dir.file("out.txt")};
      const RunResult r = run_detached(argv, {std::string("QuilltexInk=") + ink});
      EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
#if !defined(QUILLTEX_SHADOW_MEMORY)  // the sanitizers' own memory dwarfs the program's
      EXPECT_LE(r.peak_kib, least.peak_kib + 3 * c.cells / 1024 + c.allowance_kib)
          << label << ": " << r.peak_kib / 1024 << " MiB at most, where a run of one pixel holds "
          << least.peak_kib / 1024 << " MiB";
#endif
    }
}

// A dither's cells are not kept whole for the match display: a picture of noise enlarged to
// millions of cells holds little more in dither than as designed.
TEST(Memory, ADitherHoldsLittleMoreThanItsCells) {
  TempDir dir;
  write_file(dir.file("noise.gif"), noise_claim(16, 16, 256));
  constexpr long kColumns = 2048;
  const long cells = kColumns * ((16 * kColumns + 13) / 14);
  long peak[2] = {};
  for (const bool dither : {false, true}) {
    const RunResult r = run_detached(
        {quilltex_binary(), dir.file("noise.gif"), dir.file("out.txt")},
        {"QuilltexColumns=" + std::to_string(kColumns), std::string("QuilltexInk=") + (dither ? "dither" : "index")});
    ASSERT_EQ(r.status, 0) << r.err;
    peak[dither] = r.peak_kib;
  }
#if !defined(QUILLTEX_SHADOW_MEMORY)  // the sanitizers' own memory dwarfs the program's
  EXPECT_LE(peak[1], peak[0] + 3 * cells / 1024 + 16 * 1024)
      << "dither " << peak[1] / 1024 << " MiB, as designed " << peak[0] / 1024 << " MiB, for " << cells << " cells";
#endif
}

}  // namespace
