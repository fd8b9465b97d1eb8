#include "gif/frames.h"

#include "gif/reader.h"

namespace {

// Finds the images that follow the first by walking the records between them. next_frame leaves
// the reader at the new frame's data, which the caller may decode or ignore, since the next call
// begins by skipping what is left of it. count_frames relies on that to count without decoding.
constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kGraphicControlLabel = 0xF9;

// The next n bytes, false when they are not all there.
bool read_bytes(SubBlockReader& bytes, unsigned char* out, int n) {
  for (int i = 0; i < n; ++i) {
    const int b = bytes.read_byte();
    if (b < 0) return false;
    out[i] = static_cast<unsigned char>(b);
  }
  return true;
}

// An extension's sub-blocks, from after its label: a graphic control one's transparency and
// disposal taken. False when the bytes end first.
bool read_extension(SubBlockReader& bytes, int label, GifFrame& frame) {
  for (bool first = true;; first = false) {
    const int count = bytes.read_byte();
    if (count < 0) return false;
    if (count == 0) return true;
    unsigned char data[255];
    if (!read_bytes(bytes, data, count)) return false;
    // Only the first sub-block carries the fields. A flags byte of 0x09 has bit 0 set, so data[3]
    // is the transparent index, and 0x09 >> 2 gives disposal 2, cleared.
    if (first && label == kGraphicControlLabel && count >= 4) {
      frame._transparent = (data[0] & 1) ? data[3] : -1;
      frame._disposal = (data[0] >> 2) & 7;
    }
  }
}

}  // namespace

bool next_frame(SubBlockReader& bytes, GifFrame& frame) {
  bytes.skip_data();
  // Reset so that no transparency, disposal or table carries over from the previous frame.
  frame = GifFrame();
  for (;;) {
    const int introducer = bytes.read_byte();
    if (introducer == kExtensionIntroducer) {
      const int label = bytes.read_byte();
      if (label < 0 || !read_extension(bytes, label, frame)) return false;
      continue;
    }
    if (introducer != kImageSeparator) return false;  // the trailer, the end, or a stray byte
    unsigned char d[9];
    if (!read_bytes(bytes, d, 9)) return false;
    _GIF_ImgDesc& image = frame._image;
    // Low byte first: 0x2C, 0x01 makes 300.
    image._left = static_cast<uint16_t>(d[0] | d[1] << 8);
    image._top = static_cast<uint16_t>(d[2] | d[3] << 8);
    image._image_width = static_cast<uint16_t>(d[4] | d[5] << 8);
    image._image_height = static_cast<uint16_t>(d[6] | d[7] << 8);
    image._flags = d[8];
    if (image._flags & kGifHasColorTable) {
      frame._entries = gif_table_entries(image._flags);
      frame._table.reset(new _GIF_ColorEntry[static_cast<size_t>(frame._entries)]);
      // Entries are filled as raw bytes, at most 3 * 256 = 768, which relies on the 3-byte size
      // asserted in the header.
      if (!read_bytes(bytes, reinterpret_cast<unsigned char*>(frame._table.get()),
                      static_cast<int>(3 * frame._entries)))
        return false;
    }
    return true;
  }
}

int32_t count_frames(SubBlockReader& bytes) {
  int32_t frames = 1;
  for (GifFrame frame; next_frame(bytes, frame); ++frames) {
    bytes.start_data();
    // A descriptor with nothing after it is not counted as a frame.
    if (bytes.read_byte() < 0) break;  // the code size
    // Leaves before the loop's increment could overflow.
    if (frames == INT32_MAX) break;
  }
  return frames;
}
