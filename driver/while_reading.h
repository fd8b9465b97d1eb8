// Work done while the picture is read, fed the decoder's reports of final rows: the cells
// matched as their rows come, the pixels counted for the modes that count them first, and
// grey's cells made ready to begin once the whole picture's tones are known.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/match/cell_match.h"
#include "convert/match/line_choices.h"
#include "convert/picture/cell_source.h"
#include "convert/picture/final_grid.h"
#include "convert/picture/picture_settings.h"
#include "convert/picture/pixel_counts.h"

class Img;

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
  void watch(const std::string& glyph_path);
  // What was begun, or null.
  std::unique_ptr<LineChoices> take();

 private:
  static void rows_final(void* self, const Img& picture, int32_t rows);
  void stop_watching();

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
  // first rows are final, also where only what it starts is worth a thread.
  void watch(std::function<void(const Img&)> at_first = {});
  // Every pixel that arrived, counted.
  PixelCounts take(const Img& picture, const std::vector<int32_t>& arrived);

 private:
  static void rows_final(void* self, const Img& picture, int32_t rows);
  void stop_watching();

  int32_t _width, _height;
  std::function<void(const Img&)> _at_first;  // until the first rows come
  bool _count_ahead = false;                  // the rows are counted as they come
  std::unique_ptr<RowCounter> _counter;
  // Of an interlaced picture, the rows counted in the order they arrived, before they moved.
  std::optional<size_t> _counted_as_arrived;
};

// kGrey's cells made ready on a thread of their own while the picture is read: the glyphs,
// their shades and the workers, which begin once the whole picture's tones are known.
class GreyWhileReading {
 public:
  GreyWhileReading(const FinalGrid& grid, int32_t width, int32_t height)
      : _grid(grid), _width(width), _height(height) {}
  ~GreyWhileReading() { wait(); }
  GreyWhileReading(const GreyWhileReading&) = delete;
  GreyWhileReading& operator=(const GreyWhileReading&) = delete;

  // The picture is there to be pointed at.
  void begin(const Img& picture);
  // What was made ready, its tones given and every row final; or null.
  std::unique_ptr<LineChoices> take(const std::array<unsigned char, 256>& tones, long rows);

 private:
  void wait();
  void prepare(const unsigned char* pixels, size_t stride);

  FinalGrid _grid;
  int32_t _width, _height;
  std::thread _thread;
  CellSource* _cells = nullptr;  // owned by _choices
  std::unique_ptr<LineChoices> _choices;
};
