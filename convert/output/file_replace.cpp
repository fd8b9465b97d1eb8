#include "convert/output/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "convert/output/file_place.h"
#include "platform/large_static.h"
#include "platform/signal_kinds.h"
#include "platform/signals_held.h"

namespace {

// The new file of a save under way, for a fault handler to remove.
volatile sig_atomic_t unfinished_folder = -1;
char unfinished_name[32];

constexpr char kTempPrefix[] = ".quilltex-";

// The signals that may come from outside at any moment and end the process: held back
// while a file is written, so that it is written whole, or not at all, before they act.
sigset_t fatal_from_outside() { return SignalsHeld::of(kEndingFromOutside, {SIGINT, SIGTERM, SIGTSTP}); }

// A stream's buffer, given rather than found: a stream that finds its own asks the file for
// its block size first, and writes a few KiB at a time. Static, so that a save neither grows
// the heap nor gives it back (each a system call, the second a dear one), and zero pages,
// so that a short text touches little of it. Saves are made one at a time.
QUILLTEX_LARGE_STATIC char stream_buffer[size_t{1} << 16];

// Writes the bytes into the open file through the buffer: 0 when exactly size of them went in.
int write_stream(FILE* file, size_t size, const std::function<int(FILE*)>& write) {
  if (setvbuf(file, stream_buffer, _IOFBF, sizeof stream_buffer) != 0) return -1;
  const int written = write(file);
  if (std::fflush(file) != 0 || written != 0) return -1;
  const long at = std::ftell(file);
  return at >= 0 && static_cast<size_t>(at) == size ? 0 : -1;
}

// Closes the stream: 0 when nothing was lost on the way (a full disk may show only here).
int close_stream(FILE* file, int result) {
  if (std::fclose(file) != 0) return -1;
  return result;
}

// A device, a FIFO, a pipe: written as it is, from where it stands.
int write_through(const char* path, size_t size, const std::function<int(FILE*)>& write) {
  // Binary, so that the line ends are CR LF on every platform.
  FILE* file = std::fopen(path, "wb");
  if (!file) return -1;
  const int written = write(file);
  const int flushed = std::fflush(file);
  (void)size;  // a stream does not say where it stands
  return close_stream(file, written == 0 && flushed == 0 ? 0 : -1);
}

// The descriptor a name of an open stream stands for (/dev/stdout, /dev/fd/3,
// /proc/self/fd/3), or -1.
int stream_by_name(const char* path) {
  if (std::strcmp(path, "/dev/stdout") == 0) return STDOUT_FILENO;
  if (std::strcmp(path, "/dev/stderr") == 0) return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(path, prefix, n) != 0 || path[n] == '\0') continue;
    int fd = 0;
    for (const char* p = path + n; *p; ++p) {
      if (*p < '0' || *p > '9' || fd > 1000000) return -1;
      fd = fd * 10 + (*p - '0');
    }
    return fd;
  }
  return -1;
}

// Into the stream already open under that name, from where it stands: a shell's `>` or
// `>>` decides where the text goes.
int write_into_stream(int fd, const std::function<int(FILE*)>& write) {
  const int copy = dup(fd);
  FILE* file = copy >= 0 ? fdopen(copy, "wb") : nullptr;  // fdopen cuts nothing
  if (!file) {
    if (copy >= 0) close(copy);
    return -1;
  }
  const int written = write(file);
  const int flushed = std::fflush(file);
  return close_stream(file, written == 0 && flushed == 0 ? 0 : -1);
}

bool beyond_file_size_limit(size_t size) {
  struct rlimit limit;
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur;
}

// The existing regular file, overwritten from its start and cut to the new size. The room
// is reserved before the first byte changes: a disk without it refuses here.
int write_in_place(const FilePlace& place, size_t size, const std::function<int(FILE*)>& write) {
  if (beyond_file_size_limit(size)) return -1;
  const int fd = openat(place.folder(), place.name().c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  // A file system that cannot reserve room (EOPNOTSUPP) is written all the same.
  if (size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    close(fd);
    return -1;
  }
  FILE* file = fdopen(fd, "wb");  // fdopen cuts nothing
  if (!file) {
    close(fd);
    return -1;
  }
  int result = write_stream(file, size, write);
  if (result == 0 && (ftruncate(fd, static_cast<off_t>(size)) != 0 || fsync(fd) != 0)) result = -1;
  return close_stream(file, result);
}

// A name for the new file, unlikely to be taken: 12 random letters.
void temp_name(char* out) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[12];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    unsigned long long x = static_cast<unsigned long long>(getpid()) * 0x9E3779B97F4A7C15ULL ^
                           static_cast<unsigned long long>(std::time(nullptr)) ^ reinterpret_cast<uintptr_t>(out);
    for (unsigned char& r : random) r = static_cast<unsigned char>(x >>= 5);
  }
  std::memcpy(out, kTempPrefix, sizeof kTempPrefix - 1);
  char* p = out + sizeof kTempPrefix - 1;
  for (unsigned char r : random) *p++ = kLetters[r % (sizeof kLetters - 1)];
  *p = '\0';
}

// A new file in the folder, known to the fault handler from the moment it exists: its
// descriptor, or -1 with errno as the folder refused it. A signal is most often delivered
// as a system call returns, here between making the file and recording it: every signal
// waits for those few instructions (a fault from outside too; a real one cannot happen there).
int create_temp(const FilePlace& place) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[sizeof unfinished_name];
    temp_name(name);
    std::memcpy(unfinished_name, name, sizeof name);
    int fd, why;
    {
      const SignalsHeld held(SignalsHeld::every());
      fd = openat(place.folder(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      why = errno;
      if (fd >= 0) unfinished_folder = place.folder();
    }
    if (fd >= 0) return fd;
    if (why != EEXIST) {
      errno = why;
      return -1;
    }
  }
  return -1;
}

void forget_temp() { unfinished_folder = -1; }

void remove_temp(const FilePlace& place) {
  unlinkat(place.folder(), unfinished_name, 0);
  forget_temp();
}

// The old file's owner and group, as far as this process may give them away.
void keep_owner(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) return;
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
  [[maybe_unused]] const int group_only = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

enum class Beside { kDone, kFailed, kRefused };

// Writes a new file beside the target and renames it over it; kRefused, with nothing
// left behind, when the folder takes no new file or refuses the rename.
Beside write_beside(const FilePlace& place, const struct stat* old, mode_t mode, size_t size,
                    const std::function<int(FILE*)>& write) {
  const int fd = create_temp(place);
  if (fd < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? Beside::kRefused : Beside::kFailed;
  if (old) keep_owner(fd, *old);
  FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    close(fd);
    remove_temp(place);
    return Beside::kFailed;
  }
  int result = write_stream(file, size, write);
  if (result == 0 && fsync(fd) != 0) result = -1;  // the text is on the disk before its name is
  if (close_stream(file, result) != 0) {
    remove_temp(place);
    return Beside::kFailed;
  }
  if (renameat(place.folder(), unfinished_name, place.folder(), place.name().c_str()) != 0) {
    const int why = errno;
    remove_temp(place);
    return why == EPERM || why == EACCES || why == EBUSY ? Beside::kRefused : Beside::kFailed;
  }
  forget_temp();
  if (place.folder_readable()) fsync(place.folder());  // and then the name
  return Beside::kDone;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The regular file at the place, as it is (old), or a new one (null).
int replace_regular(FilePlace& place, const struct stat* old, size_t size, const std::function<int(FILE*)>& write) {
  if (!old) return write_beside(place, nullptr, new_file_mode(), size, write) == Beside::kDone ? 0 : -1;
  // Read-only for everyone is read-only for root too.
  if ((old->st_mode & 0222) == 0 || faccessat(place.folder(), place.name().c_str(), W_OK, 0) != 0) return -1;
  switch (write_beside(place, old, old->st_mode & 07777, size, write)) {
    case Beside::kDone:
      return 0;
    case Beside::kRefused:
      return write_in_place(place, size, write);
    default:
      return -1;
  }
}

}  // namespace

int replace_file(const char* path, size_t size, const std::function<int(FILE*)>& write) {
  const SignalsHeld held(fatal_from_outside());
  if (const int fd = stream_by_name(path); fd >= 0) return write_into_stream(fd, write);
  FilePlace place;
  if (!place.open(path)) return -1;
  struct stat st;
  // Most often the name is a file, or nothing yet, rather than a link: one look tells.
  if (fstatat(place.folder(), place.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return replace_regular(place, nullptr, size, write);
  } else if (!S_ISLNK(st.st_mode)) {
    if (S_ISREG(st.st_mode)) return replace_regular(place, &st, size, write);
    return S_ISDIR(st.st_mode) ? -1 : write_through(path, size, write);
  }
  // What the path leads to, magic links (/dev/stdout) included.
  if (fstatat(place.folder(), place.name().c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
    return S_ISDIR(st.st_mode) ? -1 : write_through(path, size, write);
  if (!place.follow_links()) return -1;
  if (fstatat(place.folder(), place.name().c_str(), &st, 0) != 0)
    return errno == ENOENT ? replace_regular(place, nullptr, size, write) : -1;
  return S_ISREG(st.st_mode) ? replace_regular(place, &st, size, write) : -1;
}

void remove_unfinished_save() {
  const int folder = unfinished_folder;
  if (folder >= 0) unlinkat(folder, unfinished_name, 0);
}

bool names_an_input(const char* path, FILE* stream, const char* other) {
  struct stat target, input;
  if (stat(path, &target) != 0) return false;  // a new file is none of them
  const auto same = [&target](const struct stat& st) {
    return st.st_dev == target.st_dev && st.st_ino == target.st_ino;
  };
  return (stream && fstat(fileno(stream), &input) == 0 && same(input)) || (stat(other, &input) == 0 && same(input));
}
