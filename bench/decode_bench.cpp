// Decoding speed in pixels a second: the program's decoder, the decoder as designed, and
// giflib, on the same GIF data in memory.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstring>

#include "bench/bench_pictures.h"
#include "gif/decoder.h"
#include "gif/gif.h"
#include "gif/outline.h"
#include "gif/reader.h"
#include "image/img.h"
#include "tests/reference/reference_decoder.h"

namespace {

const std::vector<unsigned char>& gif_bytes(bool noise) {
  static std::vector<unsigned char> shapes, noisy;
  std::vector<unsigned char>& bytes = noise ? noisy : shapes;
  if (bytes.empty()) encode_gif(bench_picture(2048, noise, noise ? 256 : 2), bytes);
  return bytes;
}

void BM_Quilltex(benchmark::State& state) {
  std::vector<unsigned char> bytes = gif_bytes(state.range(0));
  for (auto _ : state) {
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    Img img;
    img.resize(10, 10, 256);
    _GIF_ColorEntry* table = nullptr;
    long count = 0;
    if (Read_GIF_Into_Img(&img, stream, &table, &count) != 0) state.SkipWithError("read failed");
    delete[] table;
    std::fclose(stream);
    benchmark::DoNotOptimize(img._pixels);
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

void BM_DesignedDecoder(benchmark::State& state) {
  std::vector<unsigned char> bytes = gif_bytes(state.range(0));
  const size_t header = 13 + 3 * (state.range(0) ? 256 : 2) + 10;  // up to the image data
  for (auto _ : state) {
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    std::fseek(stream, static_cast<long>(header), SEEK_SET);
    Img img;
    img.resize(2048, 2048, 256);
    reader_fptr = stream;
    out_img = &img;
    current_line = 0;
    out_interlaced = false;
    if (reference_decoder(2048) != 0) state.SkipWithError("decode failed");
    std::fclose(stream);
    benchmark::DoNotOptimize(img._pixels);
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

struct Input {
  const std::vector<unsigned char>* bytes;
  size_t at;
};

int read_memory(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<Input*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(length), in->bytes->size() - in->at);
  std::memcpy(out, in->bytes->data() + in->at, n);
  in->at += n;
  return static_cast<int>(n);
}

void BM_Giflib(benchmark::State& state) {
  const std::vector<unsigned char>& bytes = gif_bytes(state.range(0));
  std::vector<GifPixelType> pixels(2048 * 2048);
  for (auto _ : state) {
    Input input{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, read_memory, &error);
    GifRecordType type;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != IMAGE_DESC_RECORD_TYPE) {}
    DGifGetImageDesc(gif);
    for (int y = 0; y < 2048; ++y) DGifGetLine(gif, &pixels[static_cast<size_t>(y) * 2048], 2048);
    DGifCloseFile(gif, &error);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

}  // namespace

// Argument 0: smooth shapes in two colours; 1: noise in 256 colours.
BENCHMARK(BM_Quilltex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DesignedDecoder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Giflib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
