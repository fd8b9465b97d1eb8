#include "gif/reader.h"

#include <cstring>

#include "platform/large_static.h"

FILE* reader_fptr = nullptr;

namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kLargestBlock = 255;
// One image is decoded at a time, as the decoder's tables are shared too; not cleared, and
// not allocated, so that a small file touches little of it.
QUILLTEX_LARGE_STATIC unsigned char buffer[kChunk + kLargestBlock + 1];
}  // namespace

SubBlockReader::SubBlockReader(FILE* file) : _file(file) {}

bool SubBlockReader::buffer_at_least(size_t count) {
  if (_end - _pos >= count) return true;
  if (_file_ended) return false;
  // Moving the unread bytes to the front makes a sub-block split between two reads contiguous.
  // Callers ask for at most 256 bytes, which the buffer always holds.
  std::memmove(buffer, buffer + _pos, _end - _pos);
  _end -= _pos;
  _pos = 0;
  while (_end < count && !_file_ended) {
    const size_t n = std::fread(buffer + _end, 1, sizeof buffer - _end, _file);
    _end += n;
    if (n == 0) _file_ended = true;
  }
  return _end >= count;
}

int SubBlockReader::read_byte() {
  if (!buffer_at_least(1)) return -1;
  return buffer[_pos++];
}

int SubBlockReader::peek_byte() {
  if (!buffer_at_least(1)) return -1;
  return buffer[_pos];
}

void SubBlockReader::skip_data() {
  const unsigned char* data;
  size_t size;
  while (next_block(data, size)) {
  }
}

bool SubBlockReader::next_block(const unsigned char*& data, size_t& size) {
  if (_data_ended || !buffer_at_least(1)) return (_data_ended = true, false);
  const size_t count = buffer[_pos];
  if (count == 0) ++_pos;  // the block terminator: what follows is the next record
  if (count == 0 || !buffer_at_least(1 + count)) return (_data_ended = true, false);
  data = buffer + _pos + 1;
  size = count;
  _pos += 1 + count;
  return true;
}

size_t SubBlockReader::fill(unsigned char* out, size_t room) {
  size_t filled = 0;
  // A block's size is unknown until it is taken, so room for the largest is required; with less
  // than 255, nothing is copied.
  while (!_data_ended && room - filled >= kLargestBlock) {
    const unsigned char* data;
    size_t size;
    if (!next_block(data, size)) break;
    std::memcpy(out + filled, data, size);
    filled += size;
  }
  return filled;
}
