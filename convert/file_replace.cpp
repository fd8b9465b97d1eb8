#include "convert/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Writes into the stream and closes it: 0 when every byte reached the file.
int write_and_close(FILE* file, const std::function<int(FILE*)>& write) {
  const int written = write(file);
  const int flushed = std::fflush(file);
  const int closed = std::fclose(file);  // a full disk may show only here
  return written == 0 && flushed == 0 && closed == 0 ? 0 : -1;
}

int write_in_place(const char* path, const std::function<int(FILE*)>& write) {
  // Binary, so that the line ends are CR LF on every platform.
  FILE* file = std::fopen(path, "wb");
  if (!file) return -1;
  return write_and_close(file, write);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Writes a new file beside target and renames it over target.
int write_beside(const std::string& target, mode_t mode, const std::function<int(FILE*)>& write) {
  std::string temp = folder_of(target) + "/.quilltex-XXXXXX";
  const int fd = mkstemp(temp.data());
  // A folder that takes no new file, holding a file that may be written: written in place.
  if (fd < 0) return errno == EACCES || errno == EPERM ? write_in_place(target.c_str(), write) : -1;
  FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    close(fd);
    unlink(temp.c_str());
    return -1;
  }
  if (write_and_close(file, write) != 0 || std::rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return -1;
  }
  return 0;
}

}  // namespace

int replace_file(const char* path, const std::function<int(FILE*)>& write) {
  struct stat target;
  if (stat(path, &target) == 0) {
    if (!S_ISREG(target.st_mode)) return write_in_place(path, write);
    if (access(path, W_OK) != 0) return -1;  // read-only: not ours to replace
    char* resolved = realpath(path, nullptr);
    if (!resolved) return -1;
    const std::string real(resolved);
    std::free(resolved);
    return write_beside(real, target.st_mode & 07777, write);
  }
  struct stat link;
  if (lstat(path, &link) == 0) return write_in_place(path, write);  // a dangling symlink: create its target
  return write_beside(path, new_file_mode(), write);
}

bool names_open_file(const char* path, FILE* stream) {
  struct stat a, b;
  return stream && stat(path, &a) == 0 && fstat(fileno(stream), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool names_same_file(const char* path, const char* other) {
  struct stat a, b;
  return stat(path, &a) == 0 && stat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
