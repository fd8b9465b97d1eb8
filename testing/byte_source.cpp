#include "testing/byte_source.h"

namespace {
unsigned char last_byte;
}

int get_byte() {
  const int c = getc_unlocked(reader_fptr);  // one thread reads the stream
  if (c == EOF) return -1;
  last_byte = static_cast<unsigned char>(c);
  return last_byte;
}
