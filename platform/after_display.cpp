/*
 * Keeps lines and one text in memory until the final call, which writes the text first, then the
 * lines to standard error.
 */
#include "platform/after_display.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> lines;
int text_fd = -1;
std::string text, text_name;
int text_status = 0;

bool write_all(int fd, const std::string& bytes) {
  // A write may take only part of the bytes, so each turn goes on from done.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void say_after_display(const std::string& line) { lines.push_back(line); }

void write_after_display(int fd, std::string bytes, const std::string& name, int status) {
  text_fd = fd;
  text = std::move(bytes);
  text_name = name;
  text_status = status;
}

void write_everything_after_display() {
  // Taking the descriptor and the lines out leaves a second call nothing to write.
  const int fd = std::exchange(text_fd, -1);
  const bool written = fd < 0 || write_all(fd, text);
  // Kept now, because writing the lines below may change errno.
  const int why = errno;
  for (const std::string& line : std::exchange(lines, {})) write_all(STDERR_FILENO, line + "\n");
  if (written) return;
  write_all(STDERR_FILENO, "Quilltex: " + text_name + ": " + std::strerror(why) + "\n");
  _exit(text_status);  // the run is ending already: this is how its status says the text was lost
}
