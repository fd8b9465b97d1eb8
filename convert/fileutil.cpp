#include "convert/fileutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
#ifdef _WIN32
constexpr char kSeparator = '\\';
bool is_separator(char c) { return c == '\\' || c == '/'; }
#else
constexpr char kSeparator = '/';
bool is_separator(char c) { return c == '/'; }
#endif
}  // namespace

int fexists(const char* path) {
  // Only a regular file: a folder cannot be read, and a FIFO would block the open. Whether
  // it may be read is asked without opening it.
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0 ? 1 : 0;
}

void tackon(char* path, const char* name) {
  const size_t length = std::strlen(path);
  if (length > 0 && !is_separator(path[length - 1])) {
    path[length] = kSeparator;
    path[length + 1] = '\0';
  }
  std::strcat(path, name);
}

void dos_slash([[maybe_unused]] char* path) {
#ifdef _WIN32
  for (char* p = std::strchr(path, '/'); p; p = std::strchr(p, '/')) *p = '\\';
#endif
}
