// Decoding speed in pixels a second: the program's decoder, the decoder as designed,
// giflib and (where its source was found) Wuffs, on the same GIF data in memory. Real
// pictures join the made ones when QUILLTEX_BENCH_GIFS names them (paths, separated by
// colons): ours and Wuffs' decoding of each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/bench_pictures.h"
#include "gif/gif.h"
#include "gif/outline.h"
#include "image/img.h"
#include "testing/gif_read.h"
#include "testing/reference_decoder.h"

#if defined(QUILLTEX_HAVE_WUFFS)
#include "wuffs_first_image.h"
#endif

namespace {

// Each GIF is encoded on the first request for its kind and then kept, an empty vector meaning it
// is not made yet. The encoding therefore falls outside the timed loops, and the returned
// reference stays valid until the program ends.
const std::vector<unsigned char>& gif_bytes(bool noise) {
  static std::vector<unsigned char> shapes, noisy;
  std::vector<unsigned char>& bytes = noise ? noisy : shapes;
  if (bytes.empty()) encode_gif(bench_picture(2048, noise, noise ? 256 : 2), bytes);
  return bytes;
}

// Takes the bytes by value because fmemopen wants a writable buffer; the copy is made once, before
// the timed loop. The pixels argument only scales the reported rate.
void quilltex_decode(benchmark::State& state, std::vector<unsigned char> bytes, size_t pixels) {
  for (auto _ : state) {
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    Img img;
    // Starts from the same 10 x 10 picture as read_cell_picture, so each round also pays for
    // bringing the picture to its real size.
    img.resize(10, 10, 256);
    _GIF_ColorEntry* table = nullptr;
    long count = 0;
    if (Read_GIF_Into_Img(&img, stream, &table, &count) != 0) state.SkipWithError("read failed");
    delete[] table;
    std::fclose(stream);
    benchmark::DoNotOptimize(img._pixels);
  }
  // Items are pixels, so the reported items per second are pixels per second.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
}

void BM_Quilltex(benchmark::State& state) { quilltex_decode(state, gif_bytes(state.range(0)), 2048 * 2048); }

void BM_DesignedDecoder(benchmark::State& state) {
  std::vector<unsigned char> bytes = gif_bytes(state.range(0));
  // 13 bytes of file header and screen descriptor, 3 bytes per colour, 10 bytes of image
  // descriptor: 13 + 6 + 10 = 29 for two colours, 13 + 768 + 10 = 791 for 256. It holds only while
  // encode_gif puts no other block before the image.
  const size_t header = 13 + 3 * (state.range(0) ? 256 : 2) + 10;  // up to the image data
  for (auto _ : state) {
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    std::fseek(stream, static_cast<long>(header), SEEK_SET);
    Img img;
    img.resize(2048, 2048, 256);
    // The decoder is called without a stream or picture, so both are handed over here first, again
    // in every round because both are new.
    set_decoder_host(stream, &img, false);
    if (reference_decoder(2048) != 0) state.SkipWithError("decode failed");
    std::fclose(stream);
    benchmark::DoNotOptimize(img._pixels);
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

void BM_Giflib(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = gif_bytes(state.range(0));
  std::vector<unsigned char> pixels;
  for (auto _ : state) {
    int width, height;
    std::string why;
    if (!giflib_first_image(bytes, width, height, pixels, why)) state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

#if defined(QUILLTEX_HAVE_WUFFS)
void wuffs_decode(benchmark::State& state, const std::vector<unsigned char>& bytes, size_t pixels) {
  for (auto _ : state) {
    uint32_t width, height;
    // Hides the pixel count of the same name inside the loop; the count is visible again for
    // SetItemsProcessed below.
    uint8_t* pixels;
    if (!wuffs_first_image(bytes.data(), bytes.size(), &width, &height, &pixels)) state.SkipWithError("Wuffs failed");
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
}

void BM_Wuffs(benchmark::State& state) { wuffs_decode(state, gif_bytes(state.range(0)), 2048 * 2048); }
BENCHMARK(BM_Wuffs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

// Each file of QUILLTEX_BENCH_GIFS, as Quilltex/<name> and Wuffs/<name>.
void register_named_pictures() {
  const char* list = std::getenv("QUILLTEX_BENCH_GIFS");
  for (std::string rest = list ? list : ""; !rest.empty();) {
    const size_t colon = rest.find(':');
    const std::string path = rest.substr(0, colon);
    // "a.gif:b.gif" gives a.gif and leaves "b.gif"; with no colon left, the rest becomes empty and
    // the loop ends.
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t pixels = claimed_gif_pixels(bytes.data(), bytes.size());
    if (pixels == 0) {
      std::fprintf(stderr, "decode_bench: %s is not a GIF that can be read\n", path.c_str());
      std::exit(2);
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    // The benchmark keeps its own copy of the bytes, which it needs because it runs long after
    // this round's vector is gone.
    benchmark::RegisterBenchmark(("Quilltex/" + name).c_str(), quilltex_decode, bytes, pixels)
        ->Unit(benchmark::kMillisecond);
#if defined(QUILLTEX_HAVE_WUFFS)
    benchmark::RegisterBenchmark(("Wuffs/" + name).c_str(), wuffs_decode, bytes, pixels)->Unit(benchmark::kMillisecond);
#endif
  }
}

}  // namespace

// Argument 0: smooth shapes in two colours; 1: noise in 256 colours.
BENCHMARK(BM_Quilltex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesignedDecoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
  // Has to come before RunSpecifiedBenchmarks, which runs only what is registered by then.
  register_named_pictures();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
