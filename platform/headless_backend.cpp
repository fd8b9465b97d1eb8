#include "platform/headless_backend.h"

#include <cstdio>

void HeadlessBackend::note_message(const char* const lines[4]) {
  for (int i = 0; i < 4; ++i) std::fprintf(stderr, "%s\n", lines[i] ? lines[i] : "");
  std::fflush(stderr);
}
