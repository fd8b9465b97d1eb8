/*
 * Builds frame n by decoding every frame from the first up to it and layering them on one canvas.
 * For each frame, compose_frame gets the output values for its palette, decodes it into a picture
 * of its own, clips it with area_of, draws it and applies its disposal, then has next_frame fetch
 * the following records. One reader runs through all of this, so a frame's data has to be consumed
 * before the next records are sought.
 */
#include "gif/composition.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gif/frames.h"
#include "gif/reader.h"
#include "image/img.h"

namespace {

// Where a frame stands on the canvas, clipped to it.
struct Area {
  int32_t left, top, width, height;
};

Area area_of(const _GIF_ImgDesc& image, const Img& canvas) {
  // Capping the offsets first keeps the sizes below from going negative. On a canvas 100 wide, a
  // frame 30 wide at left 90 keeps 10 columns, and one at left 120 gets left 100 and width 0.
  const int32_t left = std::min<int32_t>(image._left, canvas._width);
  const int32_t top = std::min<int32_t>(image._top, canvas._height);
  return {left, top, std::min<int32_t>(image._image_width, canvas._width - left),
          std::min<int32_t>(image._image_height, canvas._height - top)};
}

// The frame's pixels that arrived, through its values, where they are not its transparent index.
void draw(Img& canvas, const Img& frame, const std::vector<int32_t>& arrived, const Area& area, int transparent,
          const std::array<unsigned char, 256>& values) {
  for (int32_t y = 0; y < area.height; ++y) {
    const unsigned char* from = frame._pixels + static_cast<size_t>(y) * static_cast<size_t>(frame._width);
    unsigned char* to =
        canvas._pixels + static_cast<size_t>(area.top + y) * static_cast<size_t>(canvas._width) + area.left;
    // Where a row was cut short, the canvas keeps what earlier frames left there.
    const int32_t n = std::min(area.width, arrived[static_cast<size_t>(y)]);
    // The test is on the raw index, before values maps it; a transparent of -1 matches no index,
    // so every pixel is drawn.
    for (int32_t x = 0; x < n; ++x)
      if (from[x] != transparent) to[x] = values[from[x]];
  }
}

void clear(Img& canvas, const Area& area) {
  for (int32_t y = 0; y < area.height; ++y)
    std::memset(canvas._pixels + static_cast<size_t>(area.top + y) * static_cast<size_t>(canvas._width) + area.left, 0,
                static_cast<size_t>(area.width));
}

}  // namespace

void logical_screen(const GifImageStart& start, int32_t& width, int32_t& height) {
  const _GIF_ScrDesc& screen = start._screen;
  // Width and height fall back separately: with a screen width of 0, an image 20 wide at left 5
  // gives 25.
  width = screen._screen_width ? screen._screen_width : start._image._left + start._image._image_width;
  height = screen._screen_height ? screen._screen_height : start._image._top + start._image._image_height;
}

int32_t compose_frame(Img& canvas, GifImageStart& start, SubBlockReader& bytes, int32_t n, const FrameValues& values,
                      int32_t& frames) {
  int32_t width, height;
  logical_screen(start, width, height);
  canvas.resize(width, height, 256);  // nothing drawn: zeroes

  // The frame being drawn: its records, as the first image's are held.
  GifImageStart at;
  at._image = start._image;
  at._transparent = start._transparent;
  at._disposal = start._disposal;
  // The move leaves start without its table, but start._global stays for later frames that bring
  // none.
  at._table = std::move(start._table);
  at._entries = start._entries;
  std::vector<unsigned char> before;  // the canvas before a frame that puts it back after
  for (frames = 1;; ++frames) {
    const long entries = at._table ? at._entries : start._global_entries;
    const std::array<unsigned char, 256> frame_values =
        values(at._table ? at._table.get() : start._global.get(), entries);
    Img frame;
    // The null map keeps raw indices in the frame, which draw needs to recognise transparency.
    const int32_t result = read_GIF_Image_Data(&frame, nullptr, &at, 1, 1, nullptr, nullptr, &bytes);
    if (result != 0) return result;
    const Area area = area_of(at._image, canvas);
    // Saved before drawing, and not for frame n, which is returned before its disposal.
    if (frames < n && at._disposal == kDisposePrevious)
      before.assign(canvas._pixels, canvas._pixels + canvas.pixel_count());
    draw(canvas, frame, at._arrived, area, at._transparent, frame_values);
    if (frames == n) return 0;
    if (at._disposal == kDisposeBackground) clear(canvas, area);
    if (at._disposal == kDisposePrevious) std::copy(before.begin(), before.end(), canvas._pixels);
    GifFrame next;
    if (!next_frame(bytes, next)) return 0;  // fewer frames than n
    at = GifImageStart();
    at._image = next._image;
    at._transparent = next._transparent;
    at._disposal = next._disposal;
    at._table = std::move(next._table);
    at._entries = next._entries;
  }
}
