// Told, as a picture is filled, how far it has come: by the decoder, to whoever works on
// the picture meanwhile (matching its cells, counting its pixels) or makes its memory ready
// ahead of it. Handed to the decoder with the picture; it knows nothing of what they do.
#pragma once

#include <cstddef>
#include <cstdint>

class Img;

class FillListener {
 public:
  // Told of final rows every rows_every rows (never for 0); with any_order also of an
  // interlaced image filled straight, as its rows arrive (see rows_final). Told of the
  // pixels placed every placed_every bytes (never for 0).
  explicit FillListener(int32_t rows_every = 0, bool any_order = false, size_t placed_every = 0)
      : _rows_every(rows_every), _any_order(any_order), _placed_every(placed_every) {}
  virtual ~FillListener() = default;
  FillListener(const FillListener&) = delete;
  FillListener& operator=(const FillListener&) = delete;

  // The picture's top `rows` rows hold their final pixels: another thread may read them
  // while the filling goes on. (Filled straight, rows are told of only where the picture's
  // rows are the image's.) Of an interlaced image filled straight, the top rows hold the
  // rows that arrived first, not their own, until rows_moving.
  virtual void rows_final(const Img& picture, int32_t rows) { (void)picture, (void)rows; }
  // The rows told of are about to move to their places: once this returns, none of them
  // may be read.
  virtual void rows_moving(const Img& picture) { (void)picture; }
  // The picture's first `placed` bytes are written, as far as the data read so far went
  // (filled straight only).
  virtual void pixels_placed(size_t placed) { (void)placed; }

  int32_t rows_every() const { return _rows_every; }
  bool any_order() const { return _any_order; }
  size_t placed_every() const { return _placed_every; }

 private:
  const int32_t _rows_every;
  const bool _any_order;
  const size_t _placed_every;
};
