#include "driver/picture_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "gif/other_formats.h"

namespace {

// The first bytes of a stream that cannot go back to them, given again before the rest.
struct Replay {
  FILE* rest;
  unsigned char head[kFormatHeadBytes];
  size_t size = 0, given = 0;
};
Replay replay;  // one picture a run

ssize_t replay_read(void* cookie, char* out, size_t size) {
  auto* r = static_cast<Replay*>(cookie);
  if (r->given < r->size) {
    const size_t n = std::min(size, r->size - r->given);
    std::memcpy(out, r->head + r->given, n);
    r->given += n;
    return static_cast<ssize_t>(n);
  }
  const size_t n = std::fread(out, 1, size, r->rest);
  return n == 0 && std::ferror(r->rest) ? -1 : static_cast<ssize_t>(n);
}

}  // namespace

PictureInput open_picture(const std::string& name, char* buffer, size_t size) {
  PictureInput input;
  input.file = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (!input.file) {
    input.error = errno;
    return input;
  }
  struct stat st {};
  if (fstat(fileno(input.file), &st) == 0 && S_ISDIR(st.st_mode)) {
    input.error = EISDIR;
    close_picture(input);
    return input;
  }
  setvbuf(input.file, buffer, _IOFBF, size);
  input.stream = input.file;
  return input;
}

void look_at_start(PictureInput& input) {
  // Read from the descriptor, before the stream has read anything: a regular file where it
  // stands, without moving; anything else up to the few bytes that tell the formats apart,
  // then given again.
  const int fd = fileno(input.file);
  struct stat st {};
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0) {
    const ssize_t got = pread(fd, replay.head, sizeof replay.head, at);
    input.other_format = other_format(replay.head, got > 0 ? static_cast<size_t>(got) : 0);
    return;
  }
  constexpr size_t kTelling = 16;  // what the formats are told by, but plain text's
  replay.rest = input.file;
  replay.size = replay.given = 0;
  while (replay.size < kTelling) {
    const ssize_t got = read(fd, replay.head + replay.size, sizeof replay.head - replay.size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    replay.size += static_cast<size_t>(got);
  }
  input.other_format = other_format(replay.head, replay.size);
  input.stream = fopencookie(&replay, "rb", cookie_io_functions_t{replay_read, nullptr, nullptr, nullptr});
  if (!input.stream) input.stream = input.file;  // no stream to be had: the bytes read are lost, the reader says so
}

void close_picture(PictureInput& input) {
  if (input.stream && input.stream != input.file) std::fclose(input.stream);
  if (input.file) std::fclose(input.file);
  input.stream = input.file = nullptr;
}
