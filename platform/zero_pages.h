// Memory that starts as zero bytes, for the large buffers a conversion writes only in part:
// from fresh pages, so that what is never written costs no memory and clearing costs nothing.
#pragma once

#include <cstddef>

// count zero bytes; mapped is the length of their own mapping, or 0 when they came from the
// heap. Exhausted memory goes where operator new sends it. Given back with free_zeroed
// (null gives nothing back).
unsigned char* zeroed_bytes(size_t count, size_t& mapped);
void free_zeroed(unsigned char* bytes, size_t mapped);

// The same, owned.
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  explicit ZeroedBytes(size_t count) { _bytes = zeroed_bytes(count, _mapped); }
  ~ZeroedBytes() { free_zeroed(_bytes, _mapped); }
  ZeroedBytes(const ZeroedBytes&) = delete;
  ZeroedBytes& operator=(const ZeroedBytes&) = delete;
  ZeroedBytes(ZeroedBytes&& other) noexcept : _bytes(other._bytes), _mapped(other._mapped) {
    other._bytes = nullptr;
    other._mapped = 0;
  }
  ZeroedBytes& operator=(ZeroedBytes&& other) noexcept {
    if (this != &other) {
      free_zeroed(_bytes, _mapped);
      _bytes = other._bytes;
      _mapped = other._mapped;
      other._bytes = nullptr;
      other._mapped = 0;
    }
    return *this;
  }
  unsigned char* data() const { return _bytes; }

 private:
  unsigned char* _bytes = nullptr;
  size_t _mapped = 0;
};
