#include "platform/headless_backend.h"

#include <cstdio>

#include "platform/cp437.h"

void HeadlessBackend::note_message(const char* const lines[4]) {
  static const bool utf8 = locale_is_utf8();
  for (int i = 0; i < 4; ++i) std::fprintf(stderr, "%s\n", printable_line(lines[i] ? lines[i] : "", utf8).c_str());
  std::fflush(stderr);
}
