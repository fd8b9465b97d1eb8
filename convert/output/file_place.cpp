#include "convert/output/file_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/unique_fd.h"

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows

// The folder at path from the folder start, readable where it may be (so that it can be
// flushed), else only for finding names in it; -1 when it cannot be opened.
int open_folder_at(int start, const char* path, bool& readable) {
  int fd = openat(start, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  readable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = openat(start, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

// As open_folder_at, one name at a time when the path is too long to be opened whole: from
// the root for an absolute path, else from start.
int open_folder(int start, const std::string& path, bool& readable) {
  const int fd = open_folder_at(start, path.c_str(), readable);
  if (fd >= 0 || errno != ENAMETOOLONG) return fd;
  UniqueFd at;  // the folder reached so far; none yet: start itself
  size_t from = 0;
  if (path[0] == '/') {
    at.reset(open_folder_at(AT_FDCWD, "/", readable));
    if (!at) return -1;
    from = 1;
  }
  while (from < path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    if (slash > from) {
      at.reset(open_folder_at(at ? at.get() : start, path.substr(from, slash - from).c_str(), readable));
      if (!at) return -1;
    }
    from = slash + 1;
  }
  return at ? at.release() : open_folder_at(start, ".", readable);
}

}  // namespace

bool FilePlace::open(const std::string& path) { return open_from(AT_FDCWD, path); }

bool FilePlace::open_from(int start, const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name.push_back('.');  // "dir/": the folder itself, which no file can replace
  bool readable = false;
  const int fd = open_folder(start, folder, readable);
  if (fd < 0) return false;
  _folder.reset(fd);
  _readable = readable;
  _name = std::move(name);
  return true;
}

bool FilePlace::follow_links() {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st;
    if (fstatat(folder(), _name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = readlinkat(folder(), _name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return false;
    FilePlace next;
    if (!next.open_from(folder(), std::string(target.data(), static_cast<size_t>(n)))) return false;
    *this = std::move(next);
  }
  return false;  // a circle
}
