#include "platform/headless_backend.h"

#include <cstdio>
#include <string>

#include "platform/cp437.h"

void HeadlessBackend::note_message(const char* const lines[4]) {
  static const bool utf8 = locale_is_utf8();
  // In one write: the error stream is unbuffered, and would write each line on its own.
  std::string text;
  for (int i = 0; i < 4; ++i) text += printable_line(lines[i] ? lines[i] : "", utf8) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}
