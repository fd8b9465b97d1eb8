#include "driver/run.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "convert/aimg.h"
#include "convert/cimg.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
#include "convert/listeners.h"
#include "convert/match/line_choices.h"
#include "convert/picture/cell_source.h"
#include "convert/picture/colour_rule.h"
#include "convert/picture/final_grid.h"
#include "convert/picture/grey_power.h"
#include "convert/picture/pixel_counts.h"
#include "gif/gif.h"
#include "image/img.h"
#include "platform/console.h"
#include "screen/display.h"

namespace {

void announce(const char* stage) {
  set_status1f("%s", stage);
  ScreenFlush();  // the stage may take long: show it now
}

// The colour table in force as the picture's palette.
std::array<ImgColor, 256> palette_of(const GifImageStart& start) {
  std::array<ImgColor, 256> palette{};
  for (long i = 0; i < start._entries && i < 256; ++i)
    palette[static_cast<size_t>(i)] = {start._table[i]._red, start._table[i]._green, start._table[i]._blue};
  return palette;
}

// kCommon's paper, once the pixels that arrived are counted: the index most of them hold
// (the lowest among equals) and the transparent one.
Paper common_paper(const PixelCounts& counted, const GifImageStart& start) {
  const std::array<size_t, 256>& counts = counted.of_value;
  int background = 0;
  for (int index = 1; index < 256; ++index)
    if (counts[static_cast<size_t>(index)] > counts[static_cast<size_t>(background)]) background = index;
  const auto common = static_cast<unsigned char>(background);
  const bool transparent = start._transparent >= 0 && start._transparent < 256;
  return {common, transparent ? static_cast<unsigned char>(start._transparent) : common};
}

// Levels: darkness stretched to the whole range, from the 1 % of the counted values at the
// light end to the 1 % at the dark end, but to at most twice the contrast (a picture of
// little contrast keeps it).
std::optional<std::array<unsigned char, 256>> levels(const std::array<size_t, 256>& counts, size_t total) {
  constexpr double kCut = 0.01;
  constexpr int kMostGain = 2;
  int lo = 0, hi = 255;
  for (size_t seen = 0; lo < 255 && (seen += counts[static_cast<size_t>(lo)]) <= kCut * static_cast<double>(total);)
    ++lo;
  for (size_t seen = 0; hi > 0 && (seen += counts[static_cast<size_t>(hi)]) <= kCut * static_cast<double>(total);) --hi;
  while ((hi - lo) * kMostGain < 255 && (lo > 0 || hi < 255)) {
    if (lo > 0) --lo;
    if (hi < 255) ++hi;
  }
  if (lo == 0 && hi == 255) return std::nullopt;  // as it is
  std::array<unsigned char, 256> tones{};         // hi is above lo by at least half the range here
  for (int d = 0; d < 256; ++d)
    tones[static_cast<size_t>(d)] = static_cast<unsigned char>(std::clamp((d - lo) * 255 / (hi - lo), 0, 255));
  return tones;
}

bool only_black_and_white(const ColourTable& darkness, long entries, int transparent) {
  for (long i = 0; i < std::max(entries, 1L) && i < 256; ++i)
    if (i != transparent && darkness[static_cast<size_t>(i)] != 0 && darkness[static_cast<size_t>(i)] != 255)
      return false;
  return true;
}

// kGrey's tones, once the darkness of every pixel that arrived is counted: its levels, then
// the power.
std::array<unsigned char, 256> grey_tones(const PixelCounts& counts) {
  std::array<unsigned char, 256> tones{};
  for (int d = 0; d < 256; ++d) tones[static_cast<size_t>(d)] = static_cast<unsigned char>(d);
  if (const auto stretched = levels(counts.of_value, counts.total)) tones = *stretched;
  for (unsigned char& t : tones) t = grey_power(t);
  return tones;
}

}  // namespace

int32_t run_conversion(ConversionRun& run, Img& picture, std::unique_ptr<ASCII_Img>& text) {
  const PictureSettings& settings = run._settings;
  announce("Reading GIF file");
  run._started = std::time(nullptr);

  GifImageStart start;
  int32_t result = read_GIF_Image_Start(&start, run._gif);
  if (result != 0) return result;
  const std::array<ImgColor, 256> palette = palette_of(start);
  delete[] start._table;  // the conversion sees only what the colour rule makes of it
  start._table = nullptr;
  ColourTable colours = colour_table(settings._ink, palette.data(), start._entries, start._transparent);
  // kDither's levels from its palette, each colour once: the picture need not be counted
  // first, and the decoder writes the darkness stretched.
  if (settings._ink == InkMode::kDither) {
    std::array<size_t, 256> counts{};
    size_t total = 0;
    for (long i = 0; i < start._entries && i < 256; ++i)
      if (i != start._transparent) ++counts[colours[static_cast<size_t>(i)]], ++total;
    if (const auto tones = levels(counts, total))
      for (unsigned char& c : colours) c = (*tones)[c];
  }
  const int32_t width = start._image._image_width, height = start._image._image_height;
  FinalGrid grid;
  const bool holdable = final_grid(width, height, settings._columns, grid) && grid_fits_memory(grid);
  run._grid = grid;
  // A dither of only black and white, not shrunk (which makes greys of it), passes no error
  // on: its dots are the threshold's, made as kDark makes them, in any order and on any
  // thread.
  InkMode mode = settings._ink;
  if (mode == InkMode::kDither && !(grid._scaled && grid._width < width) &&
      only_black_and_white(colours, start._entries, start._transparent)) {
    for (unsigned char& c : colours) c = c == 255;
    mode = InkMode::kDark;
  }
  const bool as_indices = mode == InkMode::kIndex || mode == InkMode::kCommon;
  // Read into its whole cells when they are the grid's, else as it is, for the scaling.
  const int32_t step_x = grid._scaled ? 1 : kCellWidth, step_y = grid._scaled ? 1 : kCellHeight;

  // kCommon's paper and kGrey's tones are known only once every pixel is counted; tones
  // leave a palette of only black and white as it is.
  const bool counted_first =
      mode == InkMode::kCommon ||
      (mode == InkMode::kGrey && !only_black_and_white(colours, start._entries, start._transparent));
  const bool toned = mode == InkMode::kGrey && counted_first;
  // Who listens to the rows as they come: the matching, where nothing must be counted first
  // (and the glyphs are there), or the counting, which starts grey's readying.
  GreyReadying grey(grid, width, height);
  std::optional<MatchingListener> matching;
  std::optional<CountingListener> counting;
  FillListener* listener = nullptr;
  if (GlyphMasks masks; holdable && !counted_first && CharImg::Peek(glyph_file_path().c_str(), masks))
    listener = &matching.emplace(grid, mode, width, height, masks);
  if (holdable && counted_first)
    listener = &counting.emplace(width, height,
                                 toned ? [&grey](const Img& read_into) { grey.begin(read_into); }
                                       : std::function<void(const Img&)>());
  result = read_GIF_Image_Data(&picture, run._gif, &start, step_x, step_y, as_indices ? nullptr : colours.data(),
                               listener);
  std::unique_ptr<LineChoices> choices = matching ? matching->take() : nullptr;
  if (result != 0) return result;
  if (!holdable) return kPictureTooLarge;
  const std::optional<PixelCounts> counts =
      counting ? std::optional(counting->take(picture, start._arrived)) : std::nullopt;
  const Paper paper = mode == InkMode::kCommon ? common_paper(*counts, start) : Paper{};
  const std::array<unsigned char, 256> tones = toned ? grey_tones(*counts) : std::array<unsigned char, 256>{};
  if (!choices && toned) choices = grey.take(tones, picture._height);
  if (!choices && (grid._scaled || mode != InkMode::kIndex)) {
    // Matched from here on, with every row final. The designed conversion finds its own.
    std::unique_ptr<CellSource> cells =
        std::make_unique<CellSource>(picture._pixels, static_cast<size_t>(picture._width), width, height, grid, mode,
                                     paper, mode == InkMode::kCommon ? &start._arrived : nullptr);
    if (toned) cells->set_tones(tones);
    GlyphMasks masks;
    if (CharImg::Peek(glyph_file_path().c_str(), masks))
      choices = std::make_unique<LineChoices>(std::move(cells), masks, picture._height);
  }

  if (settings._columns > 0) announce("Scaling image to the width chosen");
  announce("Rounding image to a factor of the character size");
  announce("Preparing conversion");
  text.reset(Img2Ascii(&picture, run._gif_name, run._text_name, std::move(choices)));
  run._ended = std::time(nullptr);
  return 0;
}
