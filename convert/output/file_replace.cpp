#include "convert/output/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "convert/output/file_place.h"
#include "platform/large_static.h"
#include "platform/signal_kinds.h"
#include "platform/signals_held.h"
#include "platform/unique_fd.h"

namespace {

// The new file of a save under way, for a fault handler to remove.
volatile sig_atomic_t unfinished_folder = -1;
char unfinished_name[32];

constexpr char kTempPrefix[] = ".quilltex-";

// The signals that may come from outside at any moment and end the process: held back
// while a file is written, so that it is written whole, or not at all, before they act.
sigset_t fatal_from_outside() { return SignalsHeld::of(kEndingFromOutside, {SIGTSTP}); }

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

// The stream over the descriptor, which it then owns; null when none can be made (the
// descriptor is then still fd's).
FILE* stream_of(UniqueFd& fd) {
  FILE* file = fdopen(fd.get(), "wb");  // fdopen cuts nothing
  if (file) fd.release();
  return file;
}

// A device or a FIFO, opened for writing. A FIFO that nobody reads yet would hold the open
// until somebody does: that wait must not keep the signals that end the process waiting too.
UniqueFd open_device(const FilePlace& place) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  UniqueFd fd(openat(place.folder(), place.name().c_str(), kFlags | O_NONBLOCK));
  if (fd) {
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
    return fd;
  }
  if (errno != ENXIO) return fd;
  const SignalsLetThrough let(fatal_from_outside());
  do fd.reset(openat(place.folder(), place.name().c_str(), kFlags));
  while (!fd && errno == EINTR);
  return fd;
}

// A device, a FIFO, a pipe: written as it is, from where it stands.
int write_through(const FilePlace& place, const std::function<int(FILE*)>& write) {
  UniqueFd fd = open_device(place);
  FILE* file = fd ? stream_of(fd) : nullptr;
  if (!file) return -1;
  const int written = write(file);
  const int flushed = std::fflush(file);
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
  UniqueFd copy(dup(fd));
  FILE* file = copy ? stream_of(copy) : nullptr;
  if (!file) return -1;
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
  if (beyond_file_size_limit(size)) {
    errno = EFBIG;
    return -1;
  }
  UniqueFd fd(openat(place.folder(), place.name().c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return -1;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  // A file system that cannot reserve room (EOPNOTSUPP) is written all the same.
  if (size > 0 && fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    return -1;
  const int raw = fd.get();
  FILE* file = stream_of(fd);
  if (!file) return -1;
  int result = write_stream(file, size, write);
  if (result == 0 && (ftruncate(raw, static_cast<off_t>(size)) != 0 || fsync(raw) != 0)) result = -1;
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

// The new file of a save, beside the one it is to replace: removed when this goes, unless
// it has taken the old file's name. From the moment it exists it is known to the fault
// handler too.
class NewFile {
 public:
  explicit NewFile(const FilePlace& place) : _place(place) { create(); }
  ~NewFile() {
    if (!_fd && !_exists) return;
    _fd.reset();
    if (_exists) {
      const int why = errno;
      unlinkat(_place.folder(), unfinished_name, 0);
      errno = why;
    }
    unfinished_folder = -1;
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Its descriptor, -1 (errno saying why the folder refused it) when it could not be made.
  UniqueFd& fd() { return _fd; }
  // Renamed over the old file: kept.
  bool take_the_name() { return renamed(0); }
  // Given the name where nothing has it: false, with EEXIST, if something has taken it
  // meanwhile (or EINVAL where the file system cannot tell).
  bool take_a_free_name() { return renamed(RENAME_NOREPLACE); }
  // On the disk, as written by name (its descriptor is gone).
  bool flush() {
    const UniqueFd fd(openat(_place.folder(), unfinished_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd && fsync(fd.get()) == 0;
  }

 private:
  // A signal is most often delivered as a system call returns, here between making the file
  // and recording it: every signal waits for those few instructions (a fault from outside
  // too; a real one cannot happen there).
  void create() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      char name[sizeof unfinished_name];
      temp_name(name);
      std::memcpy(unfinished_name, name, sizeof name);
      int why;
      {
        const SignalsHeld held(SignalsHeld::every());
        _fd.reset(openat(_place.folder(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        why = errno;
        if (_fd) unfinished_folder = _place.folder(), _exists = true;
      }
      if (_fd || why != EEXIST) {
        errno = why;
        return;
      }
    }
  }

  bool renamed(unsigned flags) {
    if (renameat2(_place.folder(), unfinished_name, _place.folder(), _place.name().c_str(), flags) != 0) return false;
    _exists = false;
    unfinished_folder = -1;
    return true;
  }

  const FilePlace& _place;
  UniqueFd _fd;
  bool _exists = false;
};

// The old file's owner and group, as far as this process may give them away.
void keep_owner(int fd, const struct stat& old) {
  struct stat now;
  if (fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) return;
  if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
  [[maybe_unused]] const int group_only = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

enum class Beside { kDone, kFailed, kRefused };

// Writes a new file beside the target (old, or none yet) and renames it over it; kRefused,
// with nothing left behind, when the folder takes no new file or refuses the rename.
//
// A text that replaces another is on the disk before its name is, and its name after: a
// power cut leaves the old text or the new one. A new text has nothing to lose and is left
// to the system to write when it will (as cp does): two flushes cost a small text twenty
// times its work. Its name appears only once it is whole, and takes nobody's file: should
// one of that name come meanwhile, it is replaced as any other, flushed.
Beside write_beside(const FilePlace& place, const struct stat* old, mode_t mode, size_t size,
                    const std::function<int(FILE*)>& write) {
  NewFile made(place);
  if (!made.fd()) return errno == EACCES || errno == EPERM || errno == EROFS ? Beside::kRefused : Beside::kFailed;
  const int fd = made.fd().get();
  if (old) keep_owner(fd, *old);
  FILE* file = fchmod(fd, mode) == 0 ? stream_of(made.fd()) : nullptr;
  if (!file) return Beside::kFailed;
  int result = write_stream(file, size, write);
  if (result == 0 && old && fsync(fd) != 0) result = -1;
  if (close_stream(file, result) != 0) return Beside::kFailed;
  if (!old) {
    if (made.take_a_free_name()) return Beside::kDone;
    if (errno != EEXIST && errno != EINVAL) return Beside::kFailed;
    if (!made.flush()) return Beside::kFailed;
  }
  if (!made.take_the_name())
    return errno == EPERM || errno == EACCES || errno == EBUSY ? Beside::kRefused : Beside::kFailed;
  if (place.folder_readable()) fsync(place.folder());
  return Beside::kDone;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The regular file at the place, as it is (old), or a new one (null).
int replace_regular(const FilePlace& place, const struct stat* old, size_t size,
                    const std::function<int(FILE*)>& write) {
  if (!old) return write_beside(place, nullptr, new_file_mode(), size, write) == Beside::kDone ? 0 : -1;
  // Read-only for everyone is read-only for root too.
  if ((old->st_mode & 0222) == 0) {
    errno = EACCES;
    return -1;
  }
  if (faccessat(place.folder(), place.name().c_str(), W_OK, 0) != 0) return -1;
  switch (write_beside(place, old, old->st_mode & 07777, size, write)) {
    case Beside::kDone:
      return 0;
    case Beside::kRefused:
      return write_in_place(place, size, write);
    default:
      return -1;
  }
}

bool is_kept(const struct stat& st, std::span<const FileIdentity> keep) {
  return std::any_of(keep.begin(), keep.end(),
                     [&](const FileIdentity& k) { return k._device == st.st_dev && k._inode == st.st_ino; });
}

// What exists at the place, as it is found there.
int replace_existing(const FilePlace& place, const struct stat& st, size_t size, const std::function<int(FILE*)>& write,
                     std::span<const FileIdentity> keep) {
  if (is_kept(st, keep)) return kSaveWouldReplaceAnInput;
  if (S_ISREG(st.st_mode)) return replace_regular(place, &st, size, write);
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  return write_through(place, write);
}

}  // namespace

int replace_file(const char* path, size_t size, const std::function<int(FILE*)>& write,
                 std::span<const FileIdentity> keep) {
  const SignalsHeld held(fatal_from_outside());
  if (const int fd = stream_by_name(path); fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0 && is_kept(st, keep)) return kSaveWouldReplaceAnInput;
    return write_into_stream(fd, write);
  }
  FilePlace place;
  if (!place.open(path)) return -1;
  struct stat st;
  // Most often the name is a file, or nothing yet, rather than a link: one look tells.
  if (fstatat(place.folder(), place.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return replace_regular(place, nullptr, size, write);
  } else if (!S_ISLNK(st.st_mode)) {
    return replace_existing(place, st, size, write, keep);
  }
  // What the path leads to, magic links (/dev/stdout) included: anything but a regular
  // file is opened through the link.
  if (fstatat(place.folder(), place.name().c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode))
    return replace_existing(place, st, size, write, keep);
  if (!place.follow_links()) return -1;
  if (fstatat(place.folder(), place.name().c_str(), &st, 0) != 0)
    return errno == ENOENT ? replace_regular(place, nullptr, size, write) : -1;
  return replace_existing(place, st, size, write, keep);
}

void remove_unfinished_save() {
  const int folder = unfinished_folder;
  if (folder >= 0) unlinkat(folder, unfinished_name, 0);
}

bool identity_of(FILE* stream, FileIdentity& identity) {
  struct stat st;
  if (!stream || fstat(fileno(stream), &st) != 0) return false;
  identity = {st.st_dev, st.st_ino};
  return true;
}

bool identity_of(const char* path, FileIdentity& identity) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  identity = {st.st_dev, st.st_ino};
  return true;
}
