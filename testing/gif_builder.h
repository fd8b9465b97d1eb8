// Hand-built GIF data for tests: code streams with chosen codes and widths, and files
// assembled record by record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Packs codes, least significant bit first, each with its own width.
class CodeStream {
 public:
  struct Code {
    int value, bits;
  };
  CodeStream(int code_size) : _code_size(code_size) {}
  CodeStream& add(int value, int bits);
  CodeStream& add(const std::vector<Code>& codes);
  // The image data: code size byte, sub-blocks of at most block_size bytes, and the block
  // terminator unless terminated is false.
  Bytes image_data(size_t block_size = 255, bool terminated = true) const;

 private:
  int _code_size;
  Bytes _bits;
  uint32_t _acc = 0;
  int _acc_bits = 0;
  Bytes packed() const;
};

// A stream of single-pixel codes, each pixel one code, with the widths a GIF encoder uses
// (a clear code first, clears when the table would overflow if clear_when_full).
CodeStream literal_stream(int code_size, const std::vector<int>& pixels, bool end_code = true, bool clear_first = true,
                          bool clear_when_full = true);

// A whole file: header, screen descriptor, optional tables and extensions, one image.
struct GifFile {
  int screen_width = 0, screen_height = 0;
  int global_table_entries = 0;  // 0 for none, else a power of two from 2 to 256
  Bytes global_colours;          // its red, green and blue bytes; empty: made up
  Bytes before_image;            // extensions or stray bytes before the separator
  int left = 0, top = 0, width = 1, height = 1;
  int local_table_entries = 0;
  bool interlaced = false;
  Bytes image_data;  // from CodeStream::image_data
  Bytes after_image = {0x3B};

  Bytes bytes() const;
};

// An extension block: introducer, label, then the data in sub-blocks and a terminator.
Bytes extension(unsigned char label, const Bytes& data);
