// Fuzz inputs as the standard streams the program reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// A read-only stream over a copy of the bytes (an empty input is an empty stream).
class MemoryStream {
 public:
  MemoryStream(const uint8_t* data, size_t size) : _bytes(data, data + size) {
    _bytes.push_back(0);
    _file = fmemopen(_bytes.data(), size ? size : 1, "rb");
    if (_file && size == 0) std::fseek(_file, 1, SEEK_SET);
  }
  ~MemoryStream() {
    if (_file) std::fclose(_file);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  FILE* get() const { return _file; }

 private:
  std::vector<uint8_t> _bytes;
  FILE* _file = nullptr;
};

// The pixel count the GIF's first image descriptor claims, read with the program's own
// record readers, or 0 when there is none. Lets a target pass over pictures too large
// for a fuzzer's memory limit.
size_t claimed_gif_pixels(const uint8_t* data, size_t size);
