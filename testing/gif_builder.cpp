/*
 * Builds GIF data from the bits up. CodeStream packs codes into bytes and cuts them into
 * sub-blocks, and literal_stream feeds it one code per pixel while tracking the width a decoder
 * expects. GifFile::bytes puts ready image data behind the header, descriptors and tables, with
 * extension blocks before or after the image. Values are written as given, without checks.
 */
#include "testing/gif_builder.h"

CodeStream& CodeStream::add(int value, int bits) {
  // The value must fit in its bits: higher ones are not masked and would spoil the next code.
  // Codes 4, 1 and 6 of 3 bits make 0x18C: byte 0x8C goes out and one bit waits.
  _acc |= static_cast<uint32_t>(value) << _acc_bits;
  _acc_bits += bits;
  while (_acc_bits >= 8) {
    _bits.push_back(static_cast<unsigned char>(_acc));
    _acc >>= 8;
    _acc_bits -= 8;
  }
  return *this;
}

CodeStream& CodeStream::add(const std::vector<Code>& codes) {
  for (const Code& c : codes) add(c.value, c.bits);
  return *this;
}

Bytes CodeStream::packed() const {
  // Works on a copy, so that codes can still be added afterwards; the last byte is filled up with
  // zero bits.
  Bytes bytes = _bits;
  if (_acc_bits > 0) bytes.push_back(static_cast<unsigned char>(_acc));
  return bytes;
}

Bytes CodeStream::image_data(size_t block_size, bool terminated) const {
  const Bytes data = packed();
  Bytes out = {static_cast<unsigned char>(_code_size)};
  // block_size must be 1 to 255: the length has one byte, and 0 would never advance. 300 bytes at
  // 255 make blocks of 255 and 45.
  for (size_t at = 0; at < data.size(); at += block_size) {
    const size_t n = std::min(block_size, data.size() - at);
    out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  if (terminated) out.push_back(0);
  return out;
}

CodeStream literal_stream(int code_size, const std::vector<int>& pixels, bool end_code, bool clear_first,
                          bool clear_when_full) {
  CodeStream stream(code_size);
  const int clear = 1 << code_size;
  int width = code_size + 1;
  int next = clear + 2;  // the entry the decoder makes with the next code
  bool first = true;     // the first code after a clear makes no entry
  if (clear_first) stream.add(clear, width);
  for (int pixel : pixels) {
    stream.add(pixel, width);
    if (first) {
      first = false;
      continue;
    }
    if (next < 4096) ++next;
    // For code size 2, entries start at 6 and codes at 3 bits; the third pixel brings next to 8,
    // so the fourth takes 4 bits. At 12 bits the width stays, even when the table is full and no
    // clear is sent.
    if (next == (1 << width) && width < 12) ++width;
    if (next == 4096 && clear_when_full) {
      stream.add(clear, width);
      width = code_size + 1;
      next = clear + 2;
      first = true;
    }
  }
  if (end_code) stream.add(clear + 1, width);
  return stream;
}

namespace {

void put16(Bytes& out, int v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

int size_code(int entries) {
  int code = 0;
  while ((2 << code) < entries) ++code;
  return code;
}

// The seed shifts the reds, so that the made-up global and local tables differ.
void put_table(Bytes& out, int entries, unsigned char seed) {
  for (int i = 0; i < entries; ++i) {
    out.push_back(static_cast<unsigned char>(i + seed));
    out.push_back(static_cast<unsigned char>(i * 3));
    out.push_back(static_cast<unsigned char>(255 - i));
  }
}

}  // namespace

Bytes GifFile::bytes() const {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, screen_width);
  put16(out, screen_height);
  out.push_back(global_table_entries ? static_cast<unsigned char>(0x80 | size_code(global_table_entries)) : 0);
  out.push_back(0);
  out.push_back(0);
  // Given colours are copied whole and must hold three bytes per declared entry.
  if (global_table_entries && !global_colours.empty())
    out.insert(out.end(), global_colours.begin(), global_colours.end());
  else if (global_table_entries)
    put_table(out, global_table_entries, 1);
  out.insert(out.end(), before_image.begin(), before_image.end());
  out.push_back(0x2C);
  put16(out, left);
  put16(out, top);
  put16(out, width);
  put16(out, height);
  unsigned char flags = interlaced ? 0x40 : 0;
  if (local_table_entries) flags |= static_cast<unsigned char>(0x80 | size_code(local_table_entries));
  out.push_back(flags);
  if (local_table_entries) put_table(out, local_table_entries, 7);
  out.insert(out.end(), image_data.begin(), image_data.end());
  out.insert(out.end(), after_image.begin(), after_image.end());
  return out;
}

Bytes extension(unsigned char label, const Bytes& data) {
  Bytes out = {0x21, label};
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}
