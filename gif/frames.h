// The frames of an animation after its first image, read record by record from the bytes
// that follow the first image's data: to count them, passing over their data, and to
// compose one as a viewer shows it.
#pragma once

#include <cstdint>
#include <memory>

#include "gif/gif.h"

class SubBlockReader;

// One later frame's records, its data next in the bytes.
static_assert(sizeof(_GIF_ColorEntry) == 3, "a colour table is read as its bytes");

struct GifFrame {
  _GIF_ImgDesc _image;
  std::unique_ptr<_GIF_ColorEntry[]> _table;  // its local table, or null (the global one is in force)
  long _entries = 0;
  int _transparent = -1;  // as its graphic control extension says, or -1
  int _disposal = 0;      // what is done with the frame once shown (0 to 3)
};

// Disposal methods: what a viewer does with a frame's area before the next is drawn.
constexpr int kDisposeNone = 1;        // (0 and 1) left as drawn
constexpr int kDisposeBackground = 2;  // cleared
constexpr int kDisposePrevious = 3;    // put back as it was before the frame

// Past the rest of the current image's data, the next frame's records: true with them,
// false at the trailer, at the end of the bytes, at a record cut short, or at a byte that
// begins no record.
bool next_frame(SubBlockReader& bytes, GifFrame& frame);

// How many frames the bytes hold from the one whose data they stand in (counted as one)
// on: their data is passed over, not decoded.
int32_t count_frames(SubBlockReader& bytes);
