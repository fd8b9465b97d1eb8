#include "driver/text_target.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor of an open stream the name stands for, or -1.
int stream_named(const std::string& name) {
  if (name == "-" || name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() || name.size() > prefix.size() + 6)
      continue;
    int fd = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return -1;
      fd = fd * 10 + (name[i] - '0');
    }
    return fd;
  }
  return -1;
}

}  // namespace

TextTarget text_target(const std::string& name) {
  TextTarget target;
  target.save_name = name == "-" ? "/dev/stdout" : name;
  int fd = stream_named(name);
  if (fd < 0) {
    // A terminal by name (/dev/tty, /dev/pts/3): kept open to write to once the display is gone.
    struct stat st;
    if (stat(name.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return target;
    fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return target;
    if (!isatty(fd)) {
      close(fd);
      return target;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  } else if (!isatty(fd)) {
    return target;
  }
  target.terminal_fd = fd;
  struct winsize ws {};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0) target.terminal_columns = ws.ws_col;
  return target;
}
