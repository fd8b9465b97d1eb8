#include "driver/run.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "convert/aimg.h"
#include "convert/cimg.h"
#include "convert/glyph_path.h"
#include "convert/img2asci.h"
#include "convert/match/line_choices.h"
#include "convert/picture/cell_source.h"
#include "convert/picture/colour_rule.h"
#include "convert/picture/final_grid.h"
#include "convert/picture/grey_power.h"
#include "convert/picture/pixel_counts.h"
#include "gif/gif.h"
#include "gif/outline.h"
#include "image/img.h"
#include "platform/console.h"
#include "platform/signals_held.h"
#include "screen/display.h"

namespace {

void announce(const char* stage) {
  set_status1f("%s", stage);
  ScreenFlush();  // the stage may take long: show it now
}

// The cells of the picture's final grid, matched while the picture is read with the glyphs
// the glyph data file holds (when they load): from the first report of final rows on,
// until take() hands over what was begun.
class ChoicesWhileReading {
 public:
  ChoicesWhileReading(const FinalGrid& grid, InkMode mode, int32_t width, int32_t height)
      : _grid(grid), _mode(mode), _width(width), _height(height) {}
  ~ChoicesWhileReading() { stop_watching(); }
  ChoicesWhileReading(const ChoicesWhileReading&) = delete;
  ChoicesWhileReading& operator=(const ChoicesWhileReading&) = delete;

  // Watches the decoder's rows, a text line's worth at a time.
  void watch(const std::string& glyph_path) {
    if (CharImg::Peek(glyph_path.c_str(), _masks)) watch_final_rows(rows_final, this, kCellHeight);
  }
  // What was begun, or null.
  std::unique_ptr<LineChoices> take() {
    stop_watching();
    return std::move(_choices);
  }

 private:
  static void rows_final(void* self, const Img& picture, int32_t rows) {
    auto* me = static_cast<ChoicesWhileReading*>(self);
    if (!me->_choices)
      me->_choices = std::make_unique<LineChoices>(
          std::make_unique<CellSource>(picture._pixels, static_cast<size_t>(picture._width), me->_width, me->_height,
                                       me->_grid, me->_mode),
          me->_masks, rows);
    else
      me->_choices->rows_final(rows);
  }
  void stop_watching() {
    if (final_rows_context == this) watch_final_rows(nullptr, nullptr, 1);
  }

  FinalGrid _grid;
  InkMode _mode;
  int32_t _width, _height;
  GlyphMasks _masks;
  std::unique_ptr<LineChoices> _choices;
};

// The pixels of the picture counted, on a thread of their own from the first report of final
// rows on, for the modes that must count them before any cell is matched.
class CountsWhileReading {
 public:
  CountsWhileReading(int32_t width, int32_t height) : _width(width), _height(height) {}
  ~CountsWhileReading() { stop_watching(); }
  CountsWhileReading(const CountsWhileReading&) = delete;
  CountsWhileReading& operator=(const CountsWhileReading&) = delete;

  // Watches the decoder's rows where the picture is worth a thread: starting one costs about
  // what counting a few hundred thousand pixels does. at_first is told of the picture as its
  // first rows are final.
  void watch(std::function<void(const Img&)> at_first = {}) {
    if (int64_t{_width} * _height < kPixelsWorthAThread) return;
    _at_first = std::move(at_first);
    watch_final_rows(rows_final, this, kRowsAtOnce);
  }
  // Every pixel that arrived, counted.
  PixelCounts take(const Img& picture, const std::vector<int32_t>& arrived) {
    stop_watching();
    if (_counter) return _counter->finish(arrived);
    return count_arrived(picture._pixels, static_cast<size_t>(picture._width), arrived);
  }

 private:
  static constexpr int32_t kRowsAtOnce = 64;
  static constexpr int64_t kPixelsWorthAThread = int64_t{1} << 19;

  static void rows_final(void* self, const Img& picture, int32_t rows) {
    auto* me = static_cast<CountsWhileReading*>(self);
    if (!me->_counter) {
      me->_counter = std::make_unique<CountWhileReading>(picture._pixels, static_cast<size_t>(picture._width),
                                                         static_cast<size_t>(me->_width));
      if (me->_at_first) me->_at_first(picture);
    }
    me->_counter->rows_final(static_cast<size_t>(rows));
  }
  void stop_watching() {
    if (final_rows_context == this) watch_final_rows(nullptr, nullptr, 1);
  }

  int32_t _width, _height;
  std::function<void(const Img&)> _at_first;
  std::unique_ptr<CountWhileReading> _counter;
};

// kGrey's cells made ready on a thread of their own while the picture is read: the glyphs,
// their shades and the workers, which begin once the whole picture's tones are known.
class GreyWhileReading {
 public:
  GreyWhileReading(const FinalGrid& grid, int32_t width, int32_t height) : _grid(grid), _width(width), _height(height) {}
  ~GreyWhileReading() { wait(); }
  GreyWhileReading(const GreyWhileReading&) = delete;
  GreyWhileReading& operator=(const GreyWhileReading&) = delete;

  // The picture is there to be pointed at.
  void begin(const Img& picture) {
    const SignalsHeld held(SignalsHeld::every());  // the thread takes no signal
    try {
      _thread = std::thread(
          [this, pixels = picture._pixels, stride = static_cast<size_t>(picture._width)] { prepare(pixels, stride); });
    } catch (const std::system_error&) {
      // No thread to be had: the cells are made ready once the picture is read.
    }
  }
  // What was made ready, its tones given and every row final; or null.
  std::unique_ptr<LineChoices> take(const std::array<unsigned char, 256>& tones, long rows) {
    wait();
    if (!_choices) return nullptr;
    _cells->set_tones(tones);  // before any worker may begin
    _choices->rows_final(rows);
    return std::move(_choices);
  }

 private:
  void wait() {
    if (_thread.joinable()) _thread.join();
  }
  void prepare(const unsigned char* pixels, size_t stride) {
    GlyphMasks masks;
    if (!CharImg::Peek(glyph_file_path().c_str(), masks)) return;
    auto cells = std::make_unique<CellSource>(pixels, stride, _width, _height, _grid, InkMode::kGrey);
    _cells = cells.get();
    _choices = std::make_unique<LineChoices>(std::move(cells), masks, 0, true);
  }

  FinalGrid _grid;
  int32_t _width, _height;
  std::thread _thread;
  CellSource* _cells = nullptr;  // owned by _choices
  std::unique_ptr<LineChoices> _choices;
};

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
  std::array<unsigned char, 256> tones{};  // hi is above lo by at least half the range here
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
  const bool holdable = final_grid(width, height, settings._columns, grid);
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
  ChoicesWhileReading ahead(grid, mode, width, height);
  // kCommon's paper and kGrey's tones are known only once every pixel is counted; tones
  // leave a palette of only black and white as it is.
  const bool counted_first =
      mode == InkMode::kCommon ||
      (mode == InkMode::kGrey && !only_black_and_white(colours, start._entries, start._transparent));
  CountsWhileReading counting(width, height);
  GreyWhileReading grey(grid, width, height);
  if (holdable && !counted_first) ahead.watch(glyph_file_path());
  if (holdable && counted_first && mode == InkMode::kGrey)
    counting.watch([&grey](const Img& read_into) { grey.begin(read_into); });
  else if (holdable && counted_first)
    counting.watch();
  result = read_GIF_Image_Data(&picture, run._gif, &start, step_x, step_y, as_indices ? nullptr : colours.data());
  std::unique_ptr<LineChoices> choices = ahead.take();
  if (result != 0) return result;
  if (!holdable) return kPictureTooLarge;
  const std::optional<PixelCounts> counts =
      counted_first ? std::optional(counting.take(picture, start._arrived)) : std::nullopt;
  const Paper paper = mode == InkMode::kCommon ? common_paper(*counts, start) : Paper{};
  if (!choices && mode == InkMode::kGrey && counted_first)
    choices = grey.take(grey_tones(*counts), picture._height);
  if (!choices && (grid._scaled || mode != InkMode::kIndex)) {
    // Matched from here on, with every row final. The designed conversion finds its own.
    std::unique_ptr<CellSource> cells = std::make_unique<CellSource>(
        picture._pixels, static_cast<size_t>(picture._width), width, height, grid, mode, paper,
        mode == InkMode::kCommon ? &start._arrived : nullptr);
    if (mode == InkMode::kGrey && counted_first) cells->set_tones(grey_tones(*counts));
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
