// Bad input end to end: the built program, headless, on damaged GIF files and output
// paths that cannot be written. Every run ends with its documented status, never with a
// signal, a hang or a sanitizer report, and a failed read leaves no text file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include "convert/aimg.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
#include "gif/gif.h"
#include "image/img.h"
#include "testing/gif_builder.h"
#include "testing/gif_read.h"
#include "testing/memory_backend.h"
#include "testing/memory_stream.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// The text the conversion gives for these bytes, or nothing when they are no readable GIF.
bool expected_text(const std::vector<unsigned char>& bytes, std::string& text) {
  Img picture;
  MemoryStream stream(bytes.data(), bytes.size());
  if (read_designed_picture(stream.get(), picture) != 0) return false;
  std::unique_ptr<ASCII_Img> grid(Img2Ascii(&picture, "a", "b"));
  text.clear();
  for (int32_t line = 0; line < grid->_height; ++line)
    text.append(grid->_text + static_cast<size_t>(line) * grid->_width, static_cast<size_t>(grid->_width))
        .append("\r\n");
  return true;
}

struct Tally {
  int converted = 0, unreadable = 0;
};

// Runs the program on every input and checks each outcome.
Tally run_inputs(const std::vector<std::vector<unsigned char>>& inputs, const std::string& label) {
  const std::string home = source_dir() + "/data";
  homedir = home.c_str();
  auto screen = use_memory_screen(80, 25);
  screen->frame_due = false;
  TempDir dir;
  std::vector<std::vector<std::string>> argvs;
  std::vector<std::string> outs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string gif = dir.file(std::to_string(i) + ".gif");
    write_file(gif, inputs[i]);
    argvs.push_back({quilltex_binary(), gif, dir.file(std::to_string(i) + ".txt")});
    outs.push_back(dir.file(std::to_string(i) + ".out"));
  }
  const std::vector<RunResult> results = run_many(argvs, outs);
  Tally tally;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string what = label + " " + std::to_string(i) + " (" + std::to_string(inputs[i].size()) + " bytes)";
    const RunResult& r = results[i];
    EXPECT_FALSE(r.timed_out) << what;
    EXPECT_EQ(r.signal, 0) << what;
    EXPECT_EQ(fs::file_size(outs[i]), 0u) << what << ": standard output stays empty";
    std::string expected;
    if (expected_text(inputs[i], expected)) {
      ++tally.converted;
      EXPECT_EQ(r.status, 0) << what;
      const std::vector<unsigned char> text = read_file(argvs[i][2]);
      EXPECT_TRUE(std::string(text.begin(), text.end()) == expected) << what << ": not the conversion of the picture";
    } else {
      ++tally.unreadable;
      EXPECT_EQ(r.status, 243) << what;
      EXPECT_FALSE(file_exists(argvs[i][2])) << what << ": a failed read leaves no text file";
    }
  }
  return tally;
}

// Runs every prefix of each file, from no bytes to the whole file.
void run_every_prefix(const std::vector<std::vector<unsigned char>>& files) {
  std::vector<std::vector<unsigned char>> prefixes;
  for (const auto& file : files) {
    ASSERT_FALSE(file.empty());
    for (size_t n = 0; n <= file.size(); ++n) prefixes.emplace_back(file.begin(), file.begin() + static_cast<long>(n));
  }
  const Tally t = run_inputs(prefixes, "prefix");
  std::printf("prefixes: %zu inputs, %d converted, %d unreadable (243)\n", prefixes.size(), t.converted, t.unreadable);
  EXPECT_GT(t.converted, 0);
  EXPECT_GT(t.unreadable, 0);
}

TEST(Robustness, EveryPrefixOfSmallGifs) {
  // An interlaced picture with a comment and a table entry past the codes in use.
  std::vector<int> pixels;
  for (int i = 0; i < 16 * 28; ++i) pixels.push_back((i * 7 / 5) % 4);
  GifFile interlaced;
  interlaced.screen_width = 16, interlaced.screen_height = 28, interlaced.global_table_entries = 4;
  interlaced.width = 16, interlaced.height = 28, interlaced.interlaced = true;
  interlaced.before_image = extension(0xFE, {'h', 'i'});
  interlaced.image_data = literal_stream(2, pixels).image_data(40);
  run_every_prefix({
      read_file(source_dir() + "/examples/banner.gif"),
      interlaced.bytes(),
      read_file(source_dir() + "/fuzz/fixtures/decoder_diff/code-above-next-entry.gif"),
      read_file(source_dir() + "/fuzz/fixtures/decoder_diff/circular-chain.gif"),
  });
}

std::vector<unsigned char> corpus_file(const std::string& name) { return read_file(corpus_dir() + "/" + name); }

TEST(Robustness, EveryPrefixOfSmallCorpusGifs) {
  REQUIRE_CORPUS_OR_SKIP();
  run_every_prefix({
      corpus_file("pygif-test-suite/test-suite/interlace.gif"),
      corpus_file("pygif-test-suite/test-suite/comment.gif"),
      corpus_file("libnsgif/test/data/lzwof.gif"),
  });
}

TEST(Robustness, MutationsOfCorpusFiles) {
  REQUIRE_CORPUS_OR_SKIP();
  std::vector<std::vector<unsigned char>> seeds;
  for (const std::string& file : corpus_files()) {
    const std::vector<unsigned char> bytes = read_file(file);
    if (bytes.size() >= 32 && bytes.size() <= 6000 && read_gif_bytes(bytes).result == 0) seeds.push_back(bytes);
  }
  ASSERT_GT(seeds.size(), 50u);
  std::mt19937 random(2026);
  std::vector<std::vector<unsigned char>> inputs;
  for (int i = 0; i < 3000; ++i) {
    std::vector<unsigned char> bytes = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 5) {
        case 0:
          bytes[at] = static_cast<unsigned char>(random());
          break;  // a new byte
        case 1:
          bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8));
          break;  // a flipped bit
        case 2:
          bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<unsigned char>(random()));
          break;
        case 3:
          bytes.erase(bytes.begin() + static_cast<long>(at));
          break;
        default:
          bytes.resize(at);
          break;  // cut short
      }
    }
    // Many runs go at once: pictures of gigabytes are tried elsewhere, one at a time.
    if (claimed_gif_pixels(bytes.data(), bytes.size()) <= (4u << 20)) inputs.push_back(bytes);
  }
  const Tally t = run_inputs(inputs, "mutation");
  std::printf("mutations: %zu inputs from %zu corpus files, %d converted, %d unreadable (243)\n", inputs.size(),
              seeds.size(), t.converted, t.unreadable);
}

TEST(Robustness, OutputsThatCannotBeWritten) {
  // Everything the run needs in one folder anyone may read, so that the read-only file
  // stays read-only even for a test run by root (the program then runs as nobody).
  const ReachableCopy dir;
  write_file(dir.file("readonly.txt"), std::string("keep me"));
  chmod(dir.file("readonly.txt").c_str(), 0444);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"a folder that does not exist", dir.file("missing/out.txt")},
      {"a read-only file", dir.file("readonly.txt")},
      {"a full device", "/dev/full"},
      {"a folder", dir.path()},
  };
  for (const auto& c : cases) {
    const RunResult r = run_detached(as_unprivileged({dir.program(), dir.file("rings.gif"), c.path}),
                                     {"QuilltexDir=" + dir.path()});
    EXPECT_EQ(r.status, 242) << c.name << "\n" << r.err;
    EXPECT_EQ(r.signal, 0) << c.name;
    EXPECT_NE(r.err.find("Couldn't save to the ASCII file specified.  Make sure"), std::string::npos) << c.name;
  }
  EXPECT_EQ(read_file(dir.file("readonly.txt")).size(), 7u) << "the read-only file is untouched";
}

}  // namespace
