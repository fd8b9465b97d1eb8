// The decoder's byte source: the GIF stream, read in large blocks and handed out one
// complete sub-block at a time.
#pragma once

#include <cstddef>
#include <cstdio>

extern FILE* reader_fptr;

class SubBlockReader {
 public:
  explicit SubBlockReader(FILE* file);

  // The next byte of the stream, or -1 at its end; the same without taking it.
  int read_byte();
  int peek_byte();
  // An image's data begins: its sub-blocks may be taken by fill.
  void start_data() { _data_ended = false; }
  // Passes over what is left of the image's data, to its block terminator.
  void skip_data();
  // Copies the data of as many whole sub-blocks as fit into out[0..room) and returns how
  // many bytes that is; 0 once the data has ended (at the block terminator, at the end of
  // the stream, or at a sub-block the stream cuts short, whose bytes are then not used).
  size_t fill(unsigned char* out, size_t room);

 private:
  // The data of the next sub-block, or false once the data has ended; once false, always
  // false. The data stays valid until the next call.
  bool next_block(const unsigned char*& data, size_t& size);
  bool buffer_at_least(size_t count);

  FILE* _file;
  size_t _pos = 0;
  size_t _end = 0;
  bool _file_ended = false;
  bool _data_ended = false;
};
