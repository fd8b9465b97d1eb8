// A file descriptor that closes itself, so that no way out of a function leaks one.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : _fd(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other._fd, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return _fd; }
  explicit operator bool() const { return _fd >= 0; }
  // Hands the descriptor over: it is no longer closed here.
  int release() { return std::exchange(_fd, -1); }
  // Closing keeps errno: a failure that made the caller give up is still the one it reports.
  void reset(int fd = -1) {
    if (_fd >= 0) {
      const int why = errno;
      ::close(_fd);
      errno = why;
    }
    _fd = fd;
  }

 private:
  int _fd = -1;
};
