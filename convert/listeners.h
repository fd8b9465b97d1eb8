// The picture's listeners: the work done on its rows as the decoder tells of them. The cells
// matched as their rows come, the pixels counted for the modes that count them first, and
// grey's cells made ready to begin once the whole picture's tones are known.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "convert/match/cell_match.h"
#include "convert/match/line_choices.h"
#include "convert/picture/cell_source.h"
#include "convert/picture/final_grid.h"
#include "convert/picture/pixel_counts.h"
#include "image/fill_listener.h"

class Img;

// The cells of the picture's final grid, matched with the glyphs given as the picture's
// rows come, a text line's worth at a time, until take() hands over what was begun.
class MatchingListener : public FillListener {
 public:
  MatchingListener(const FinalGrid& grid, const CellRule& rule, int32_t width, int32_t height, const GlyphMasks& masks)
      : FillListener(kCellHeight), _grid(grid), _rule(rule), _width(width), _height(height), _masks(masks) {}

  void rows_final(const Img& picture, int32_t rows) override;
  // What was begun, or null.
  std::unique_ptr<LineChoices> take() { return std::move(_choices); }

 private:
  FinalGrid _grid;
  CellRule _rule;
  int32_t _width, _height;
  GlyphMasks _masks;
  std::unique_ptr<LineChoices> _choices;
};

// The pixels of the picture counted, for the modes that must count them before any cell is
// matched: on a thread of their own as the rows come, where the picture is worth one
// (starting one costs about what counting a few hundred thousand pixels does), and in any
// order (counts care for none).
class CountingListener : public FillListener {
 public:
  // at_first is told of the picture as its first rows are final, also where only what it
  // starts is worth listening for.
  CountingListener(int32_t width, int32_t height, std::function<void(const Img&)> at_first = {});

  void rows_final(const Img& picture, int32_t rows) override;
  void rows_moving(const Img& picture) override;
  // Once the picture is read: every pixel that arrived, counted.
  PixelCounts take(const Img& picture, const std::vector<int32_t>& arrived);

 private:
  int32_t _width, _height;
  std::function<void(const Img&)> _at_first;  // until the first rows come
  bool _count_ahead;                          // the rows are counted as they come
  std::unique_ptr<RowCounter> _counter;
  // Of an interlaced picture, the rows counted in the order they arrived, before they moved.
  std::optional<size_t> _counted_as_arrived;
};

// kGrey's cells made ready on a thread of their own while the picture is read: the glyphs,
// their shades and the workers, which begin once the whole picture's tones are known.
class GreyReadying {
 public:
  GreyReadying(const FinalGrid& grid, const CellRule& rule, int32_t width, int32_t height)
      : _grid(grid), _rule(rule), _width(width), _height(height) {}
  ~GreyReadying() { wait(); }
  GreyReadying(const GreyReadying&) = delete;
  GreyReadying& operator=(const GreyReadying&) = delete;

  // The picture is there to be pointed at.
  void begin(const Img& picture);
  // What was made ready, its tones given and every row final; or null.
  std::unique_ptr<LineChoices> take(const std::array<unsigned char, 256>& tones, long rows);

 private:
  void wait();
  void prepare(const unsigned char* pixels, size_t stride);

  FinalGrid _grid;
  CellRule _rule;
  int32_t _width, _height;
  std::thread _thread;
  CellSource* _cells = nullptr;  // owned by _choices
  std::unique_ptr<LineChoices> _choices;
};
