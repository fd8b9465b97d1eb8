// Matching speed in cells a second: the choice of a character for cells of every kind.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "convert/match/cell_match.h"
#include "convert/cimg.h"

namespace {

const GlyphMasks& masks() {
  static const bool loaded =
      (CharImg::Initialize(QUILLTEX_DATA_DIR "/Quilltex.dat", kFirstChar, kLastChar, kCellWidth, kCellHeight), true);
  (void)loaded;
  return CharImg::__masks;
}

// Cells with ink in the given share (percent) of their pixels.
std::vector<CellBits> cells(int density) {
  std::mt19937_64 random(9);
  std::vector<CellBits> out(4096);
  for (CellBits& c : out)
    for (int bit = 0; bit < 112; ++bit)
      if (static_cast<int>(random() % 100) < density) (bit < 64 ? c._lo : c._hi) |= 1ULL << (bit % 64);
  return out;
}

void BM_ChooseChar(benchmark::State& state) {
  const std::vector<CellBits> input = cells(static_cast<int>(state.range(0)));
  const GlyphMasks& m = masks();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(choose_char(input[i++ & 4095], m));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ChooseCharFast(benchmark::State& state) {
  const std::vector<CellBits> input = cells(static_cast<int>(state.range(0)));
  const GlyphMasks& m = masks();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(choose_char_fast(input[i++ & 4095], m));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PackCell(benchmark::State& state) {
  std::vector<unsigned char> pixels(4096 * 14);
  std::mt19937 random(1);
  for (auto& p : pixels) p = random() % 3 == 0 ? static_cast<unsigned char>(random()) : 0;
  size_t column = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pack_cell(pixels.data() + (column++ & 511) * 8, 4096));
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The argument is the share of ink: blank cells end at once, dense ones search all glyphs.
BENCHMARK(BM_ChooseChar)->Arg(0)->Arg(5)->Arg(40)->Arg(90);
BENCHMARK(BM_ChooseCharFast)->Arg(0)->Arg(5)->Arg(40)->Arg(90);
BENCHMARK(BM_PackCell);
BENCHMARK_MAIN();
