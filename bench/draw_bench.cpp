// Drawing on the in-memory grid: the per-cell status line and progress bar, the match
// display, and a whole frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "convert/img2asci.h"
#include "platform/console.h"
#include "platform/headless_backend.h"
#include "screen/display.h"

namespace {

// Every benchmark calls this first, so each also works when a filter runs it alone; the static
// flag keeps one backend attached for all of them.
void use_headless_screen() {
  static bool attached = false;
  if (!attached) console_attach(std::make_unique<HeadlessBackend>());
  attached = true;
}

void BM_StatusAndProgress(benchmark::State& state) {
  use_headless_screen();
  long n = 0;
  for (auto _ : state) {
    // The position changes with every round, so the text is never the same twice running: n = 513
    // shows l: 1, c: 1.
    set_status1f("Converting \"%s\" to \"%s\" (l:%3ld, c:%3ld)", "picture.gif", "picture.txt", n / 512, n % 512);
    set_progress(progress_percent(n, 150000));
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_MatchDisplay(benchmark::State& state) {
  use_headless_screen();
  char cell[8][16] = {}, glyph[8][16] = {};
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 14; ++y) {
      // The two patterns give dump_matrices all of its cases: at x 1, y 5 both are set, at 0, 0
      // only the cell is, at 0, 1 neither.
      cell[x][y] = static_cast<char>((x + y) % 3 == 0);
      glyph[x][y] = static_cast<char>((x * y) % 2);
    }
  for (auto _ : state) dump_matrices(cell, glyph);
  state.SetItemsProcessed(state.iterations());
}

void BM_FullFrame(benchmark::State& state) {
  use_headless_screen();
  for (auto _ : state) refresh_screen();
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_StatusAndProgress);
BENCHMARK(BM_MatchDisplay);
BENCHMARK(BM_FullFrame);
BENCHMARK_MAIN();
