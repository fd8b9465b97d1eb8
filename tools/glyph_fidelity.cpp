// How faithfully a glyph data file draws pictures: the mean number of agreeing pixels
// (of 112) between each cell with ink and the character chosen for it.
//
//   glyph_fidelity <glyph data file> <picture.gif>...
#include <cstdio>

#include "convert/cimg.h"
#include "convert/match/cell_match.h"
#include "convert/picture/cell_bits.h"
#include "gif/gif.h"
#include "image/img.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: glyph_fidelity <glyph data file> <picture.gif>...\n");
    return 2;
  }
  Img strip;
  if (strip.load(argv[1]) != 0 || strip._width < kGlyphCount * kCellWidth || strip._height < kCellHeight) {
    std::fprintf(stderr, "glyph_fidelity: %s is not a glyph data file\n", argv[1]);
    return 1;
  }
  CharImg::Initialize(argv[1], kFirstChar, kLastChar, kCellWidth, kCellHeight);
  const GlyphMasks& masks = CharImg::__masks;

  double agreement_sum = 0;
  long ink_cells = 0, pictures = 0;
  for (int i = 2; i < argc; ++i) {
    FILE* file = std::fopen(argv[i], "rb");
    if (!file) continue;
    // The designed picture: its whole cells, ink wherever the index is not 0.
    Img picture;
    GifImageStart start;
    const bool ok = read_GIF_First_Image(&picture, file, &start, kCellWidth, kCellHeight) == 0;
    std::fclose(file);
    if (!ok || picture.pixel_count() > 64u << 20) continue;
    const int32_t w = picture._width, h = picture._height;
    ++pictures;
    for (int32_t y = 0; y + kCellHeight <= h; y += kCellHeight)
      for (int32_t x = 0; x + kCellWidth <= w; x += kCellWidth) {
        const CellBits cell = pack_cell(picture._pixels + static_cast<size_t>(y) * w + x, static_cast<size_t>(w));
        if (cell.blank()) continue;
        const CellChoice choice = choose_char(cell, masks);
        agreement_sum += kCellPixels - disagreements(cell, masks._glyph[choice._code - kFirstChar]);
        ++ink_cells;
      }
  }
  std::printf("%s: %.3f of %d pixels agree on average over %ld cells with ink in %ld pictures\n", argv[1],
              ink_cells ? agreement_sum / ink_cells : 0.0, kCellPixels, ink_cells, pictures);
  return 0;
}
