// The cells of the final grid, text line by text line, made from the picture as the colour
// rule left it: scaled to the columns chosen, dithered where the mode asks, cut into cells.
// A line can be made as soon as the picture rows it reads are final, and only the band of
// rows of the line being made is held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/picture/cell_bits.h"
#include "convert/picture/dither.h"
#include "convert/picture/final_grid.h"
#include "convert/picture/row_scaler.h"

// What the picture's values are, and how its cells are made of them.
struct CellRule {
  bool darkness = false;  // darkness (0 white to 255 black), scaled by its mean; else ink and paper
  bool shades = false;    // cells of darkness matched as shades (else as ink)
  bool diffused = false;  // the darkness dithered into ink, line after line
  Paper paper;            // of ink and paper, the values that are paper
};

class CellSource {
 public:
  // The picture's own cells as they stand: columns x lines cells from pixels, rows stride
  // bytes apart; ink wherever a pixel is not 0.
  CellSource(const unsigned char* pixels, size_t stride, long columns, long lines);

  // The picture of width x height values (rows stride bytes apart, as the colour rule of the
  // mode left them) on the final grid, its cells made as the rule says. When the grid is not
  // scaled the picture must hold its whole cells. Of ink and paper, ink is every value but
  // the paper's. The picture is only read: the decoder may still copy from its rows. With
  // arrived (how many pixels of each picture row came from the file), whatever is not the
  // picture is paper whatever its value: for a paper other than 0.
  CellSource(const unsigned char* pixels, size_t stride, int32_t width, int32_t height, const FinalGrid& grid,
             const CellRule& rule, const std::vector<int32_t>* arrived = nullptr);

  long columns() const { return _columns; }
  long lines() const { return _lines; }
  // What making every line costs, in cells' worth of work: a picture shrunk to few cells
  // still has all its pixels to read.
  long work() const;
  // The picture rows that must be final before the line can be made.
  long rows_needed(long line) const;
  // Whether the lines must be made one after the other, from the top (a dither's error runs
  // from line to line); else any line may be made at any time, on any thread.
  bool in_order() const { return _dither.has_value(); }
  // Whether the cells are shades of grey (the darkness of each of their pixels) rather than
  // ink and paper.
  bool shades() const { return _shades; }
  // Whether the grid is the picture enlarged, so that many cells repeat.
  bool enlarged() const { return _scaler && _columns * kCellWidth > _scaler_width; }
  // Whether it is the picture shrunk, every pixel of it summed into the cells.
  bool shrunk() const { return _scaler && _columns * kCellWidth < _scaler_width; }

  // A thread's own buffers.
  struct Work {
    std::vector<unsigned char> rows;  // the band of the final grid being made
    RowScaler::Scratch scratch;
    uint32_t plain_rows = 0;  // of a dither's band, the rows of black and white alone
    Dither::Steps steps;      // and the band made ready for its diffusion
    // A dither's band of black and white alone, not copied into rows (nor made into steps)
    // until an error reaches it: read where it is in the picture.
    bool in_place = false;
    // A dither's band of a whole line made into steps from the picture's own rows, not
    // copied: its cells are made from the steps' ink.
    bool from_steps = false;
  };
  // The cells of the line, left to right.
  void make(long line, Work& work, CellBits* cells);
  // The same in three steps, of which only the second must follow the line before: the band
  // of rows filled, its error diffused (for lines made in order), its cells made.
  void fill(long line, Work& work);
  void diffuse(long line, Work& work);
  // Whether the line and the one after it are better diffused together (may: before they
  // are filled; does: once they are), and that, as diffuse() would make them one after the
  // other.
  bool may_diffuse_two(long line) const;
  bool diffuses_two(long line, const Work& first, const Work& second) const;
  void diffuse_two(long line, Work& first, Work& second);
  void finish(long line, Work& work, CellBits* cells);
  // Of shades: each cell's 112 darknesses row after row, in 128 bytes (the rest 0), as they
  // are: the tone table is for the matcher to apply (a cell seen already needs none). A line
  // of only black and white is made as ink (1 for black) into bits instead (quicker to make
  // and to match; tones leave it as it is), and then true.
  bool make_shades(long line, Work& work, unsigned char* cells, CellBits* bits);
  void set_tones(const std::array<unsigned char, 256>& tones) { _tones = tones; }
  const std::array<unsigned char, 256>* tones() const { return _tones ? &*_tones : nullptr; }

  // One cell of a line already made, for the match display (shades from mid-grey on as ink).
  CellBits cell(long line, long column) const;

 private:
  // The band of the line's rows: the picture's own, or filled into work.rows.
  const unsigned char* band_of(long line, Work& work);
  void fill_band(long line, Work& work) const;
  void copy_band(long line, Work& work) const;  // the picture's own rows of the line into work.rows
  const unsigned char* own_band(long line) const { return _pixels + static_cast<size_t>(line) * kCellHeight * _stride; }
  const unsigned char* filled_band(long line, Work& work) const;
  size_t filled_stride(const Work& work) const;  // of filled_band's rows
  size_t band_stride() const;
  int32_t dithered_rows(long line) const;  // the line's rows of the picture
  // A cell of a dither's line already made: the line made again from the error it was
  // passed, as kept every kLinesPerCheckpoint lines.
  CellBits dithered_cell(long line, long column) const;
  // Clears the ink of cells beyond what arrived of each of their rows.
  void clear_missing(long line, long first_column, long count, CellBits* cells) const;

  const unsigned char* _pixels;
  size_t _stride;
  Paper _paper;
  const std::vector<int32_t>* _arrived = nullptr;  // only read in the picture's own cells
  int32_t _height;                                 // the picture's own rows, or the grid's when scaled
  long _columns, _lines;
  std::optional<RowScaler> _scaler;
  int32_t _scaler_width = 0, _scaler_height = 0;  // the picture it scales
  std::optional<Dither> _dither;
  bool _shades = false;
  std::optional<std::array<unsigned char, 256>> _tones;
  // For the display, a dither's lines can be made again from the error passed into them:
  // kept every 16 lines (a byte a cell at most, none where no error is passed), rather than
  // every cell's ink (16 bytes a cell). Each is written before its line is diffused, and read
  // only once a line after it is taken.
  static constexpr long kLinesPerCheckpoint = 16;
  std::vector<std::vector<int16_t>> _checkpoints;
  // The display's: the line last made again, and its cells.
  mutable long _shown_line = -1;
  mutable std::vector<CellBits> _shown_cells;
  mutable Work _shown_work;
};
