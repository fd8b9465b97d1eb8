// Matching speed in cells a second: the choice of a character for cells of every kind, as
// ink (the designed rule) and as shades (grey).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "convert/cimg.h"
#include "convert/match/cell_match.h"
#include "convert/match/shade_cache.h"
#include "convert/match/shade_match.h"
#include "convert/match/shade_shortlist.h"
#include "convert/picture/dither.h"
#include "convert/picture/row_scaler.h"
#include "platform/cpu_features.h"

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

const ShadeMasks& shade_masks() {
  static ShadeMasks* shades = [] {
    auto* made = new ShadeMasks;
    build_shade_masks(masks(), *made);
    return made;
  }();
  return *shades;
}

// Cells of shades: 0, a smooth shading (a photograph's), 1, black and white dots of the given
// share (a halftone or a scan), 2, noise of every darkness.
enum ShadeKind { kSmooth, kDots, kNoise };
std::vector<unsigned char> shade_cells(int kind, int density) {
  std::mt19937 random(11);
  std::vector<unsigned char> out(4096 * kShadeCellBytes);
  for (size_t c = 0; c < 4096; ++c) {
    const int base = static_cast<int>(random() % 256), across = static_cast<int>(random() % 41) - 20;
    for (int p = 0; p < kCellPixels; ++p) {
      int value = kind == kSmooth ? base + across * (p % kCellWidth - 4) / 4
                  : kind == kDots ? (static_cast<int>(random() % 100) < density ? 255 : 0)
                                  : static_cast<int>(random() % 256);
      out[c * kShadeCellBytes + p] = static_cast<unsigned char>(std::clamp(value, 0, 255));
    }
  }
  return out;
}

void BM_ChooseShadeFast(benchmark::State& state) {
  const std::vector<unsigned char> input =
      shade_cells(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const ShadeMasks& shades = shade_masks();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(choose_shade_fast(input.data() + (i++ & 4095) * kShadeCellBytes, shades));
  }
  state.SetItemsProcessed(state.iterations());
  // How many glyphs the shortlist leaves to be scored, on average (black and white alone
  // scores them all).
  if (state.range(0) != kDots && has_avx2() && has_fma() && shades._shortlist._usable) {
    long listed = 0;
    for (size_t c = 0; c < 4096; ++c) {
      alignas(32) uint16_t wide[kShadeCellBytes];
      for (int p = 0; p < kShadeCellBytes; ++p) wide[p] = input[c * kShadeCellBytes + p];
      uint32_t bits[3];
      if (has_avx512_dot() && shades._shortlist._whole_usable)  // as the matcher takes it
        shortlist_avx512(wide, shades._shortlist, bits);
      else
        shortlist_avx2_fma(wide, shades._shortlist, bits);
      for (uint32_t b : bits) listed += __builtin_popcount(b);
    }
    state.counters["listed"] = static_cast<double>(listed) / 4096;
  }
}

void BM_ChooseTwoShadesFast(benchmark::State& state) {
  const std::vector<unsigned char> input =
      shade_cells(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const ShadeMasks& shades = shade_masks();
  size_t i = 0;
  for (auto _ : state) {
    int codes[2];
    choose_two_shades_fast(input.data() + (i & 4095) * kShadeCellBytes,
                           input.data() + ((i + 1) & 4095) * kShadeCellBytes, shades, codes);
    i += 2;
    benchmark::DoNotOptimize(codes);
  }
  state.SetItemsProcessed(2 * state.iterations());
}

// The shortlists of two cells of a smooth shading, alone (0: AVX2 and FMA, 1: AVX-512).
void BM_ShortlistsOfTwo(benchmark::State& state) {
  const std::vector<unsigned char> input = shade_cells(kSmooth, 0);
  const ShadeMasks& shades = shade_masks();
  if (!has_avx2() || !has_fma() || (state.range(0) == 1 && !has_avx512_dot())) {
    state.SkipWithError("not on this processor");
    return;
  }
  struct alignas(64) Wide {  // as the matcher widens a cell: aligned for its loads
    uint16_t darkness[kShadeCellBytes];
  };
  std::vector<Wide> wide(4096);
  for (size_t i = 0; i < input.size(); ++i) wide[i / kShadeCellBytes].darkness[i % kShadeCellBytes] = input[i];
  size_t i = 0;
  for (auto _ : state) {
    uint32_t listed[2][3];
    const uint16_t* first = wide[i & 4095].darkness;
    const uint16_t* second = wide[(i + 1) & 4095].darkness;
    if (state.range(0) == 1)
      shortlists_avx512(first, second, shades._shortlist, listed);
    else
      shortlists_avx2_fma(first, second, shades._shortlist, listed);
    i += 2;
    benchmark::DoNotOptimize(listed);
  }
  state.SetItemsProcessed(2 * state.iterations());
}

// Grey's matching as a line's cells meet it: through the cache (cells not seen before, a
// photograph's), two at a time; the argument: toned (1) or as they are (0).
void BM_ShadeCacheTwoNewCells(benchmark::State& state) {
  const std::vector<unsigned char> input = shade_cells(kSmooth, 0);
  const ShadeMasks& shades = shade_masks();
  ShadeCache::Tones tones;
  for (int d = 0; d < 256; ++d)
    tones[static_cast<size_t>(d)] = static_cast<unsigned char>(std::clamp((d - 10) * 255 / 230, 0, 255));
  ShadeCache cache(256);
  size_t i = 0;
  for (auto _ : state) {
    int codes[2];
    cache.choose_two(input.data() + (i & 4095) * kShadeCellBytes, input.data() + ((i + 1) & 4095) * kShadeCellBytes,
                     state.range(0) ? &tones : nullptr, shades, codes);
    i += 2;
    benchmark::DoNotOptimize(codes);
  }
  state.SetItemsProcessed(2 * state.iterations());
}

// The dither of a line's band, 14 rows of a 2048-pixel-wide picture, in pixels a second:
// 0, a photograph's smooth shading, 1, a drawing's flat mid-grey.
void BM_DitherBand(benchmark::State& state) {
  constexpr int32_t kWidth = 2048, kRows = 14;
  std::vector<unsigned char> picture(static_cast<size_t>(kWidth) * kRows), band(picture.size());
  std::mt19937 random(5);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = state.range(0) == 0 ? static_cast<unsigned char>((i % kWidth) / 8 + random() % 16) : 100;
  Dither dither(kWidth);
  for (auto _ : state) {
    band = picture;
    dither.rows(band.data(), kWidth, kRows);
    benchmark::DoNotOptimize(band.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(picture.size()));
}

// The diffusion's steps alone, of one band of a 2048-pixel-wide line (0) or of two at once
// (1, with AVX-512), in pixels a second. Each pass takes the steps the one before left, as
// steps cost the same whatever they hold.
void BM_DiffuseSteps(benchmark::State& state) {
  constexpr int32_t kWidth = 2048, kRows = 14;
  const bool two = state.range(0) == 1;
  if (two && !Dither::diffuses_two_faster()) {
    state.SkipWithError("two bands at once need AVX-512");
    return;
  }
  std::vector<unsigned char> picture(static_cast<size_t>(kWidth) * kRows);
  std::mt19937 random(5);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<unsigned char>((i % kWidth) / 8 + random() % 16);
  Dither dither(kWidth);
  Dither::Steps first, second;
  if (!Dither::make_steps(picture.data(), kWidth, kWidth, kRows, first) ||
      !Dither::make_steps(picture.data(), kWidth, kWidth, kRows, second)) {
    state.SkipWithError("the steps need AVX2");
    return;
  }
  for (auto _ : state) {
    if (two)
      dither.diffuse_two(first, 0, second, 0);
    else
      dither.diffuse(first, 0);
    benchmark::DoNotOptimize(first.skewed.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(picture.size()) * (two ? 2 : 1));
}

// A line's band of ink shrunk a little, 15/16 of an 8000-pixel-wide scan's width, in out
// pixels a second: 0, with shades (summed down first), 1, ink (across first where the
// processor has AVX-512 VBMI).
void BM_ShrinkBand(benchmark::State& state) {
  constexpr int32_t kWidth = 8000, kHeight = 5000, kOutWidth = 7496, kOutHeight = 4676;
  const bool shades = state.range(0) == 0;
  // The rows of the band that begins at out row 700, and of no other; the rest stay unread.
  constexpr int32_t kFirst = 700;
  std::vector<unsigned char> picture(static_cast<size_t>(kWidth) * kHeight);
  std::mt19937 random(3);
  const auto rows = static_cast<size_t>(kFirst) * kHeight / kOutHeight;
  for (size_t i = rows * kWidth; i < (rows + 17) * kWidth; ++i) picture[i] = random() % 8 == 0;
  RowScaler scaler(picture.data(), kWidth, kWidth, kHeight, kOutWidth, kOutHeight, shades);
  std::vector<unsigned char> band(static_cast<size_t>(kOutWidth) * kCellHeight);
  RowScaler::Scratch scratch;
  for (auto _ : state) {
    scaler.make(kFirst, kCellHeight, band.data(), kOutWidth, scratch);
    benchmark::DoNotOptimize(band.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(band.size()));
}

}  // namespace

// The argument is the share of ink: blank cells end at once, dense ones search all glyphs.
BENCHMARK(BM_ChooseChar)->Arg(0)->Arg(5)->Arg(40)->Arg(90);
BENCHMARK(BM_ChooseCharFast)->Arg(0)->Arg(5)->Arg(40)->Arg(90);
BENCHMARK(BM_PackCell);
BENCHMARK(BM_ChooseShadeFast)->Args({kSmooth, 0})->Args({kDots, 10})->Args({kDots, 20})->Args({kDots, 40})->Args({kNoise, 0});
BENCHMARK(BM_ChooseTwoShadesFast)->Args({kSmooth, 0})->Args({kNoise, 0});
BENCHMARK(BM_ShortlistsOfTwo)->Arg(0)->Arg(1);
BENCHMARK(BM_ShadeCacheTwoNewCells)->Arg(0)->Arg(1);
BENCHMARK(BM_DitherBand)->Arg(0)->Arg(1);
BENCHMARK(BM_DiffuseSteps)->Arg(0)->Arg(1);
BENCHMARK(BM_ShrinkBand)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
